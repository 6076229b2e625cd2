// The training loop of scripts/train-nnue on many threads: mean squared error
// between sigmoid(cp / K) and the target, Adam with PyTorch's defaults
// (betas 0.9 and 0.999, eps 1e-8) and the learning rate given per step, every
// weight clamped to +-WEIGHT_LIMIT after each step.
//
// A batch is cut into one slice of consecutive positions per thread.  Each
// thread runs its positions' forward and backward passes into a gradient of
// the whole weight vector of its own (the feature layer's rows of the slice's
// pieces are the only ones it writes); after a barrier, each thread takes one
// part of the weight vector, adds that part of every thread's gradient in the
// threads' order, zeroes it and applies Adam to it; a second barrier ends the
// step.  Nothing depends on timing: the same data, flags and thread count
// give the same floats on every run (another thread count adds the same
// gradients in another grouping, so the floats differ in their last bits).
//
// Adam updates every weight every step, the feature rows no position of the
// batch touched included: PyTorch's EmbeddingBag hands Adam a dense gradient,
// zero in those rows, and their moments still decay and move the weight.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "train/model.h"
#include "train/records.h"

namespace train {

// The learning rate of step s of the whole run: a cosine from lr to lr * end
// over total steps.
struct Schedule {
    double lr = 1e-3;
    double end = 0.01;
    long total_steps = 1;
    // The rate rises linearly over the first warmup steps: a run warm-started
    // from a network begins with Adam's moments at zero, whose first steps
    // move every weight by the full rate whatever its gradient.
    long warmup = 0;
    double at(long step) const;
};

// The threads' meeting point: every thread waits until all have arrived.
// A late thread is usually only a little late, so a waiting thread first
// spins (some tens of microseconds), and only then sleeps until woken, which
// costs far more on a busy machine.
class Barrier {
  public:
    explicit Barrier(int n) : n_(n) {}
    void arrive_and_wait();

  private:
    const int n_;
    alignas(64) std::atomic<int> arrived_{0};
    alignas(64) std::atomic<unsigned> generation_{0};
    char pad_[64 - sizeof(std::atomic<unsigned>)];
};

class Trainer {
  public:
    // weights: arch.padded() floats, updated in place.  records and targets
    // (one float per record) must outlive the trainer.  threads is cut to
    // max_threads().
    Trainer(const Architecture& arch, float* weights, const Record* records, const float* targets,
            int threads, double eval_scale);
    ~Trainer();
    Trainer(const Trainer&) = delete;
    Trainer& operator=(const Trainer&) = delete;

    // One pass over the records order[0, n) in batches of batch, the first of
    // them the run's step first_step.  Returns the sum of the squared errors
    // of the positions, each measured before its batch's step.
    double train(const uint32_t* order, size_t n, int batch, const Schedule& schedule,
                 long first_step);
    // The sum of the squared errors over the records idx[0, n).
    double loss_sum(const uint32_t* idx, size_t n);
    int threads() const { return threads_; }
    // The most threads a trainer uses.
    static int max_threads();

    // Adam's moments (arch.padded() floats each, in the weights' layout) and
    // its step count, for a checkpoint; up to date between the calls above.
    float* first_moment() { return m_.data(); }
    float* second_moment() { return v_.data(); }
    long adam_steps = 0;

  private:
    struct Part;
    enum class Job { TRAIN, LOSS, QUIT };

    const Architecture arch_;
    float* w_;
    const Record* records_;
    const float* targets_;
    const int threads_;
    const float k_;
    Floats m_, v_;
    std::vector<std::unique_ptr<Part>> parts_;
    std::vector<double> block_losses_; // the loss job's sums
    Barrier sync_;
    std::vector<std::thread> pool_;

    // What the current job works on; written by the calling thread before the
    // barrier that starts the job.
    Job job_ = Job::TRAIN;
    const uint32_t* idx_ = nullptr;
    size_t n_ = 0;
    int batch_ = 0;
    Schedule schedule_;
    long first_step_ = 0;

    void run_job();
    void worker(int t);
    void train_job(int t);
    void loss_job(int t);
    // The jobs for a network H wide, of mirrored inputs or not (M):
    // train_job and loss_job choose the kind, so that a plain run's feature
    // extraction has no test of mirroring.
    template <int H, bool M> void train_slice(int t);
    template <bool M> void loss_blocks(int t);
    void adam(int t, long step);
};

} // namespace train
