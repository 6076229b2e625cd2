// The training loop: a pool of threads that each run a slice of every batch,
// meet at a barrier, update their parts of the weights, and meet again.
#include "train/trainer.h"

#include <cmath>
#include <numbers>

#include "train/kernels.h"

namespace train {

namespace {

// torch.optim.Adam's defaults.
constexpr double BETA1 = 0.9, BETA2 = 0.999, EPS = 1e-8;
// The most threads: each has a gradient of the whole weight vector, which
// Adam's step adds up.
constexpr int MAX_THREADS = 64;
// Floats of the weight vector Adam takes at a time (a whole number of them in
// the padded vector).
constexpr size_t ADAM_BLOCK = 16;
// Rounds a waiting thread spins at a barrier before it sleeps.
constexpr int BARRIER_SPINS = 4000;
// Records ahead whose memory a thread asks for.
constexpr size_t PREFETCH = 4;
// Positions of the loss job whose errors are summed together.
constexpr size_t LOSS_BLOCK = 4096;

// PyTorch's sigmoid of cp / K and its order of operations.
inline float prediction(float y, float k) {
    return 1.0f / (1.0f + std::exp(-((y * SCALE) / k)));
}

} // namespace

void Barrier::arrive_and_wait() {
    const unsigned generation = generation_.load(std::memory_order_acquire);
    if (arrived_.fetch_add(1, std::memory_order_acq_rel) == n_ - 1) {
        // The last one: nobody arrives again before the generation moves on.
        arrived_.store(0, std::memory_order_relaxed);
        generation_.fetch_add(1, std::memory_order_release);
        generation_.notify_all();
        return;
    }
    for (int spin = 0; spin < BARRIER_SPINS; ++spin) {
        if (generation_.load(std::memory_order_acquire) != generation) return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    while (generation_.load(std::memory_order_acquire) == generation)
        generation_.wait(generation, std::memory_order_acquire);
}

int Trainer::max_threads() {
    return MAX_THREADS;
}

double Schedule::at(long step) const {
    const double lr_end = lr * end;
    const double rate =
        lr_end +
        0.5 * (lr - lr_end) * (1.0 + std::cos(std::numbers::pi * double(step) / double(total_steps)));
    return step < warmup ? rate * double(step + 1) / double(warmup) : rate;
}

// One thread's gradient of the whole weight vector (the feature layer's rows
// of its positions' pieces are the only ones it writes) and its sum of
// squared errors.
struct Trainer::Part {
    explicit Part(size_t n) : grad(n) {}
    Floats grad;
    double loss = 0;
};

Trainer::Trainer(const Architecture& arch, float* weights, const Record* records,
                 const float* targets, int threads, double eval_scale)
    : arch_(arch), w_(weights), records_(records), targets_(targets),
      threads_(threads < 1             ? 1
               : threads > MAX_THREADS ? MAX_THREADS
                                       : threads),
      k_(float(eval_scale)), m_(arch.padded()), v_(arch.padded()), sync_(threads_) {
    for (int t = 0; t < threads_; ++t) parts_.push_back(std::make_unique<Part>(arch.padded()));
    for (int t = 1; t < threads_; ++t) pool_.emplace_back([this, t] { worker(t); });
}

Trainer::~Trainer() {
    job_ = Job::QUIT;
    sync_.arrive_and_wait();
    for (std::thread& th : pool_) th.join();
}

void Trainer::worker(int t) {
    for (;;) {
        sync_.arrive_and_wait();
        if (job_ == Job::QUIT) return;
        if (job_ == Job::TRAIN)
            train_job(t);
        else
            loss_job(t);
        sync_.arrive_and_wait();
    }
}

void Trainer::run_job() {
    sync_.arrive_and_wait();
    if (job_ == Job::TRAIN)
        train_job(0);
    else
        loss_job(0);
    sync_.arrive_and_wait();
}

double Trainer::train(const uint32_t* order, size_t n, int batch, const Schedule& schedule,
                      long first_step) {
    job_ = Job::TRAIN;
    idx_ = order;
    n_ = n;
    batch_ = batch;
    schedule_ = schedule;
    first_step_ = first_step;
    for (auto& p : parts_) p->loss = 0;
    run_job();
    adam_steps += long((n + size_t(batch) - 1) / size_t(batch));
    double total = 0;
    for (auto& p : parts_) total += p->loss;
    return total;
}

double Trainer::loss_sum(const uint32_t* idx, size_t n) {
    job_ = Job::LOSS;
    idx_ = idx;
    n_ = n;
    // A sum per block of positions, added in order: the same double for any
    // number of threads.
    block_losses_.assign((n + LOSS_BLOCK - 1) / LOSS_BLOCK, 0.0);
    run_job();
    double total = 0;
    for (double l : block_losses_) total += l;
    return total;
}

void Trainer::loss_job(int t) {
    if (arch_.mirrored)
        loss_blocks<true>(t);
    else
        loss_blocks<false>(t);
}

void Trainer::train_job(int t) {
    const bool wide = arch_.hidden == eval::NET_WIDE;
    if (arch_.mirrored) {
        if (wide)
            train_slice<eval::NET_WIDE, true>(t);
        else
            train_slice<eval::NET_NARROW, true>(t);
    } else if (wide) {
        train_slice<eval::NET_WIDE, false>(t);
    } else {
        train_slice<eval::NET_NARROW, false>(t);
    }
}

template <bool M> void Trainer::loss_blocks(int t) {
    const size_t T = size_t(threads_);
    uint16_t white[MAX_PIECES], black[MAX_PIECES];
    // The job's parameters as locals: the members share cache lines that
    // other threads write, and the loops would reload them after every call.
    const Record* const records = records_;
    const float* const targets = targets_;
    const uint32_t* const idx = idx_;
    const float* const w = w_;
    const size_t blocks = block_losses_.size();
    for (size_t b = blocks * size_t(t) / T, end = blocks * size_t(t + 1) / T; b < end; ++b) {
        double loss = 0;
        for (size_t k = b * LOSS_BLOCK; k < n_ && k < (b + 1) * LOSS_BLOCK; ++k) {
            const Record& r = records[idx[k]];
            const int n = record_features<M>(r, white, black);
            const int bucket = record_bucket(r, arch_);
            const float y = r.stm ? model_output(w, arch_, bucket, black, white, n)
                                  : model_output(w, arch_, bucket, white, black, n);
            const float diff = prediction(y, k_) - targets[idx[k]];
            loss += double(diff) * double(diff);
        }
        block_losses_[b] = loss;
    }
}

template <int H, bool M> void Trainer::train_slice(int t) {
    const size_t T = size_t(threads_);
    Part& part = *parts_[size_t(t)];
    float* const g = part.grad.data();
    const Record* const records = records_;
    const float* const targets = targets_;
    const uint32_t* const idx = idx_;
    const float* const w = w_;
    const size_t count = n_, batch = size_t(batch_);
    const float k = k_;
    const size_t ft_b = arch_.ft_b(), out_w = arch_.out_w(), out_b = arch_.out_b();
    const int buckets = arch_.buckets;
    alignas(64) float acc_us[H], acc_them[H], d_us[H], d_them[H];
    uint16_t white[MAX_PIECES], black[MAX_PIECES];
    double loss = 0;

    long step = 0;
    for (size_t lo = 0; lo < count; lo += batch, ++step) {
        const size_t b = count - lo < batch ? count - lo : batch;
        // PyTorch's mse_loss backward: 2 / N as a float times (p - target).
        const float norm = float(2.0 / double(b));
        // This thread's slice of the batch.
        const size_t first = lo + b * size_t(t) / T, end = lo + b * size_t(t + 1) / T;
        for (size_t i = first; i < end; ++i) {
            if (i + PREFETCH < end) {
                __builtin_prefetch(&records[idx[i + PREFETCH]]);
                __builtin_prefetch(&targets[idx[i + PREFETCH]]);
            }
            const Record& r = records[idx[i]];
            const int n = record_features<M>(r, white, black);
            const uint16_t* us = r.stm ? black : white;
            const uint16_t* them = r.stm ? white : black;
            // The bucket's output weights and bias, and their gradients.
            const size_t bucket = size_t(eval::output_bucket(r.pieces, buckets));
            const float* ow = w + out_w + bucket * 2 * H;
            float* gw = g + out_w + bucket * 2 * H;
            kernels::accumulate<H>(w, us, n, acc_us);
            kernels::accumulate<H>(w, them, n, acc_them);
            const float y = kernels::output<H>(ow, w[out_b + bucket], acc_us, acc_them);
            const float p = prediction(y, k);
            const float diff = p - targets[idx[i]];
            loss += double(diff) * double(diff);
            // Back through the loss, the sigmoid, the division by K and the
            // scale, in PyTorch's order of operations.
            const float dy = ((((norm * diff) * (1.0f - p)) * p) / k) * SCALE;
            g[out_b + bucket] += dy;
            kernels::output_backward<H>(acc_us, ow, dy, gw, d_us);
            kernels::output_backward<H>(acc_them, ow + H, dy, gw + H, d_them);
            for (int j = 0; j < H; ++j) g[ft_b + size_t(j)] += d_us[j] + d_them[j];
            kernels::scatter<H>(g, us, n, d_us);
            kernels::scatter<H>(g, them, n, d_them);
        }
        sync_.arrive_and_wait();
        adam(t, step);
        sync_.arrive_and_wait();
    }
    part.loss = loss;
}

void Trainer::adam(int t, long step) {
    // This thread's part of the weight vector, in whole blocks.
    const size_t T = size_t(threads_);
    const size_t blocks = arch_.padded() / ADAM_BLOCK;
    const size_t lo = blocks * size_t(t) / T * ADAM_BLOCK;
    const size_t hi = blocks * size_t(t + 1) / T * ADAM_BLOCK;

    // torch.optim.Adam (single-tensor, PyTorch 1.13): Python doubles turned
    // into the float scalars of the tensor operations.
    const double count = double(adam_steps + step + 1);
    const double lr = schedule_.at(first_step_ + step);
    const double bias1 = 1 - std::pow(BETA1, count), bias2 = 1 - std::pow(BETA2, count);
    const float neg_step = float(-(lr / bias1));
    const float bias2_sqrt = float(std::sqrt(bias2));
    const float b1 = float(BETA1), one_b1 = float(1 - BETA1);
    const float b2 = float(BETA2), one_b2 = float(1 - BETA2);
    const float eps = float(EPS);

    float* __restrict w = w_;
    float* __restrict m = m_.data();
    float* __restrict v = v_.data();
    for (size_t at = lo; at < hi; at += ADAM_BLOCK) {
        // The gradient: the threads' added in their order.
        alignas(64) float g[ADAM_BLOCK] = {};
        for (size_t u = 0; u < T; ++u) {
            float* __restrict gs = parts_[u]->grad.data() + at;
            for (size_t j = 0; j < ADAM_BLOCK; ++j) {
                g[j] += gs[j];
                gs[j] = 0.0f;
            }
        }
        for (size_t j = 0; j < ADAM_BLOCK; ++j) {
            const size_t i = at + j;
            m[i] = m[i] * b1 + one_b1 * g[j];
            v[i] = v[i] * b2 + (one_b2 * g[j]) * g[j];
            const float denom = std::sqrt(v[i]) / bias2_sqrt + eps;
            const float x = w[i] + (neg_step * m[i]) / denom;
            w[i] = x < -WEIGHT_LIMIT ? -WEIGHT_LIMIT : x > WEIGHT_LIMIT ? WEIGHT_LIMIT : x;
        }
    }
}

} // namespace train
