// The training loop: a pool of threads, each the owner of a slice of the
// hidden neurons, that meet at two barriers per chunk of positions.
#include "train/trainer.h"

#include <cmath>
#include <numbers>

#include "train/kernels.h"

namespace train {

namespace {

using kernels::UNIT;
using kernels::UNITS;

// torch.optim.Adam's defaults.
constexpr double BETA1 = 0.9, BETA2 = 0.999, EPS = 1e-8;
// Positions decoded and passed forward between two barriers.
constexpr size_t CHUNK = 4096;
// Rounds a waiting thread spins at a barrier before it sleeps.
constexpr int BARRIER_SPINS = 4000;
// Records ahead whose memory the decoding asks for.
constexpr size_t PREFETCH = 16;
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
    return UNITS;
}

double Schedule::at(long step) const {
    const double lr_end = lr * end;
    return lr_end + 0.5 * (lr - lr_end) *
                        (1.0 + std::cos(std::numbers::pi * double(step) / double(total_steps)));
}

// One thread's neurons [j0, j0 + width): its copy of their weights (the
// feature rows' slices), their gradient and Adam's moments, a private copy of
// the output bias (every thread adds up the same gradient for it and keeps
// the same value), and the accumulators of the chunk in hand.
struct Trainer::Slice {
    int j0, width;
    // Floats from one feature's row to the next: a unit more than the
    // width, so that rows a power of two apart do not fall on the same
    // 4 KB offsets (where a load waits for an unrelated store).
    size_t stride;
    struct Part {
        Floats w, g, m, v;
        explicit Part(size_t n) : w(n), g(n), m(n), v(n) {}
    };
    Part ft, bias, out; // out: the side to move's width weights, then the other side's
    float out_b = 0, out_b_g = 0, out_b_m = 0, out_b_v = 0;
    Floats acc;   // [CHUNK][2][width]: the side to move's, then the other side's
    Floats d;     // [2][width]
    Floats lanes; // [8][CHUNK]: partial sums of the outputs
    Slice(int first, int n)
        : j0(first), width(n), stride(size_t(n + UNIT)), ft(size_t(INPUTS) * stride),
          bias(size_t(n)), out(2 * size_t(n)), acc(CHUNK * 2 * size_t(n)), d(2 * size_t(n)),
          lanes(8 * CHUNK) {}
};

// A chunk's positions as the threads decoded them, every unit's share of
// every output (unit-major, so that each thread writes lines of its own), and
// each position's error and the loss's derivative by its output.
struct Trainer::Chunk {
    uint16_t us[CHUNK][MAX_PIECES];
    uint16_t them[CHUNK][MAX_PIECES];
    uint8_t count[CHUNK];
    alignas(64) float target[CHUNK];
    alignas(64) float diff[CHUNK];
    alignas(64) float dy[CHUNK];
    alignas(64) float share[UNITS][CHUNK];
};

Trainer::Trainer(float* weights, const Record* records, const float* targets, int threads,
                 double eval_scale)
    : w_(weights), records_(records), targets_(targets), threads_(threads < 1       ? 1
                                                                  : threads > UNITS ? UNITS
                                                                                    : threads),
      k_(float(eval_scale)), m_(PARAMS_PADDED), v_(PARAMS_PADDED), chunks_(new Chunk[2]),
      sync_(threads_) {
    for (int t = 0; t < threads_; ++t) {
        const int u0 = UNITS * t / threads_, u1 = UNITS * (t + 1) / threads_;
        slices_.push_back(std::make_unique<Slice>(u0 * UNIT, (u1 - u0) * UNIT));
    }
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
    train_loss_ = 0;
    run_job();
    adam_steps += long((n + size_t(batch) - 1) / size_t(batch));
    return train_loss_;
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
    const size_t T = size_t(threads_);
    uint16_t white[MAX_PIECES], black[MAX_PIECES];
    const Record* const records = records_;
    const float* const targets = targets_;
    const uint32_t* const idx = idx_;
    const float* const w = w_;
    const size_t blocks = block_losses_.size();
    for (size_t b = blocks * size_t(t) / T, end = blocks * size_t(t + 1) / T; b < end; ++b) {
        double loss = 0;
        for (size_t k = b * LOSS_BLOCK; k < n_ && k < (b + 1) * LOSS_BLOCK; ++k) {
            const Record& r = records[idx[k]];
            const int n = record_features(r, white, black);
            const float y =
                r.stm ? model_output(w, black, white, n) : model_output(w, white, black, n);
            const float diff = prediction(y, k_) - targets[idx[k]];
            loss += double(diff) * double(diff);
        }
        block_losses_[b] = loss;
    }
}

void Trainer::train_job(int t) {
    Slice& s = *slices_[size_t(t)];
    const size_t T = size_t(threads_);
    const int width = s.width;
    const size_t wd = size_t(width), stride = s.stride;

    // The slice's weights and moments from the whole vectors.
    for (int f = 0; f < INPUTS; ++f)
        for (int j = 0; j < width; ++j) {
            const size_t from = FT_W + size_t(f) * HIDDEN + size_t(s.j0 + j),
                         to = size_t(f) * stride + size_t(j);
            s.ft.w.data()[to] = w_[from];
            s.ft.m.data()[to] = m_.data()[from];
            s.ft.v.data()[to] = v_.data()[from];
        }
    for (int j = 0; j < width; ++j)
        for (int half = 0; half < 3; ++half) {
            // half 0: the bias; 1 and 2: the output weights of either side.
            Slice::Part& p = half ? s.out : s.bias;
            const size_t from = half ? OUT_W + size_t(half - 1) * HIDDEN + size_t(s.j0 + j)
                                     : FT_B + size_t(s.j0 + j);
            const size_t to = half ? size_t(half - 1) * wd + size_t(j) : size_t(j);
            p.w.data()[to] = w_[from];
            p.m.data()[to] = m_.data()[from];
            p.v.data()[to] = v_.data()[from];
        }
    s.out_b = w_[OUT_B];
    s.out_b_m = m_.data()[OUT_B];
    s.out_b_v = v_.data()[OUT_B];

    float* __restrict acc = s.acc.data();
    float* __restrict d_us = s.d.data();
    float* __restrict d_them = s.d.data() + wd;
    float* __restrict lanes = s.lanes.data();
    const float* ftw = s.ft.w.data();
    float* ftg = s.ft.g.data();
    const float* bw = s.bias.w.data();
    float* __restrict bg = s.bias.g.data();
    const float* ow = s.out.w.data();
    float* __restrict og = s.out.g.data();
    const int u0 = s.j0 / UNIT, units = width / UNIT;
    // The job's parameters as locals: the members share cache lines that
    // other threads write, and the loops would reload them after every call.
    const Record* const records = records_;
    const float* const targets = targets_;
    const uint32_t* const idx = idx_;
    const size_t count = n_, batch = size_t(batch_);
    const float eval_k = k_;
    Chunk* const chunks = chunks_.get();
    double loss = 0;

    // This thread's share of a chunk of cn positions.
    auto share_of = [&](size_t cn, size_t& lo, size_t& hi) {
        lo = cn * size_t(t) / T;
        hi = cn * size_t(t + 1) / T;
    };
    // Decodes this thread's share of the chunk of positions [c0, c0 + cn).
    auto decode = [&](Chunk& c, size_t c0, size_t cn) {
        size_t lo, hi;
        share_of(cn, lo, hi);
        for (size_t i = lo; i < hi; ++i) {
            if (i + PREFETCH < hi) {
                __builtin_prefetch(&records[idx[c0 + i + PREFETCH]]);
                __builtin_prefetch(&targets[idx[c0 + i + PREFETCH]]);
            }
            const Record& r = records[idx[c0 + i]];
            uint16_t* white = r.stm ? c.them[i] : c.us[i];
            uint16_t* black = r.stm ? c.us[i] : c.them[i];
            c.count[i] = uint8_t(record_features(r, white, black));
            c.target[i] = targets[idx[c0 + i]];
        }
    };

    // The chunks in order: a batch's positions [lo, hi) in chunks of CHUNK
    // from c0 on; none spans two batches.
    struct At {
        size_t lo, hi, c0;
        size_t size() const { return hi - c0 < CHUNK ? hi - c0 : CHUNK; }
    };
    auto first_of_batch = [&](size_t lo) {
        return At{lo, count - lo < batch ? count : lo + batch, lo};
    };
    At at = first_of_batch(0);
    if (count) decode(chunks[0], 0, at.size());
    sync_.arrive_and_wait();

    // Per chunk: the forward pass of the slice over all its positions; a
    // barrier; the outputs, errors and derivatives of this thread's share of
    // the positions, and the decoding of its share of the next chunk; a
    // barrier; the backward pass of the slice over all positions.
    long step = 0;
    unsigned parity = 0;
    while (at.c0 < count) {
        Chunk& c = chunks[parity];
        Chunk& c_next = chunks[parity ^ 1];
        const size_t cn = at.size();
        const bool last_of_batch = at.c0 + cn == at.hi;
        const At next = last_of_batch ? first_of_batch(at.hi) : At{at.lo, at.hi, at.c0 + cn};
        const size_t next_n = next.c0 < count ? next.size() : 0;

        // Forward: the slice's accumulators and its units' shares.
        for (size_t i = 0; i < cn; ++i) {
            float* a_us = acc + i * 2 * wd;
            float* a_them = a_us + wd;
            kernels::accumulate(ftw, stride, width, c.us[i], c.count[i], bw, a_us);
            kernels::accumulate(ftw, stride, width, c.them[i], c.count[i], bw, a_them);
            for (int u = 0; u < units; ++u)
                c.share[u0 + u][i] = kernels::unit_share(a_us + u * UNIT, a_them + u * UNIT,
                                                         ow + u * UNIT, ow + wd + u * UNIT);
        }
        sync_.arrive_and_wait();

        // This thread's share of the outputs, from every unit's share in the
        // order of kernels::output_from_shares (the units eight apart added
        // in order into eight lanes, then a fixed tree); their errors and
        // the loss's derivatives.
        {
            size_t lo, hi;
            share_of(cn, lo, hi);
            const size_t m = hi - lo;
            for (int k = 0; k < 8; ++k) {
                float* __restrict l = lanes + size_t(k) * CHUNK;
                for (size_t i = 0; i < m; ++i) l[i] = c.share[k][lo + i];
                for (int u = 8 + k; u < UNITS; u += 8)
                    for (size_t i = 0; i < m; ++i) l[i] += c.share[u][lo + i];
            }
            for (int k = 0; k < 4; ++k)
                for (size_t i = 0; i < m; ++i)
                    lanes[size_t(k) * CHUNK + i] += lanes[size_t(k + 4) * CHUNK + i];
            // PyTorch's mse_loss backward: 2 / N as a float times (p - target).
            const float norm = float(2.0 / double(at.hi - at.lo));
            for (size_t i = 0; i < m; ++i) {
                const float y = ((lanes[i] + lanes[2 * CHUNK + i]) +
                                 (lanes[CHUNK + i] + lanes[3 * CHUNK + i])) +
                                s.out_b;
                const float p = prediction(y, eval_k);
                const float diff = p - c.target[lo + i];
                c.diff[lo + i] = diff;
                // Back through the loss, the sigmoid, the division by K and
                // the scale, in PyTorch's order of operations.
                c.dy[lo + i] = ((((norm * diff) * (1.0f - p)) * p) / eval_k) * SCALE;
            }
        }
        if (next_n) decode(c_next, next.c0, next_n);
        sync_.arrive_and_wait();

        // Backward: the slice's gradient, over every position in order.
        for (size_t i = 0; i < cn; ++i) {
            const float dy = c.dy[i];
            if (t == 0) loss += double(c.diff[i]) * double(c.diff[i]);
            s.out_b_g += dy;
            const float* a_us = acc + i * 2 * wd;
            const float* a_them = a_us + wd;
            kernels::output_backward(width, a_us, ow, dy, og, d_us);
            kernels::output_backward(width, a_them, ow + wd, dy, og + wd, d_them);
            for (size_t j = 0; j < wd; ++j) bg[j] += d_us[j] + d_them[j];
            kernels::scatter(ftg, stride, width, c.us[i], c.count[i], d_us);
            kernels::scatter(ftg, stride, width, c.them[i], c.count[i], d_them);
        }
        if (last_of_batch) adam(s, step++);
        at = next;
        parity ^= 1;
    }
    if (t == 0) train_loss_ = loss;

    // The slice back into the whole vectors.
    for (int f = 0; f < INPUTS; ++f)
        for (int j = 0; j < width; ++j) {
            const size_t to = FT_W + size_t(f) * HIDDEN + size_t(s.j0 + j),
                         from = size_t(f) * stride + size_t(j);
            w_[to] = s.ft.w.data()[from];
            m_.data()[to] = s.ft.m.data()[from];
            v_.data()[to] = s.ft.v.data()[from];
        }
    for (int j = 0; j < width; ++j)
        for (int half = 0; half < 3; ++half) {
            Slice::Part& p = half ? s.out : s.bias;
            const size_t to = half ? OUT_W + size_t(half - 1) * HIDDEN + size_t(s.j0 + j)
                                   : FT_B + size_t(s.j0 + j);
            const size_t from = half ? size_t(half - 1) * wd + size_t(j) : size_t(j);
            w_[to] = p.w.data()[from];
            m_.data()[to] = p.m.data()[from];
            v_.data()[to] = p.v.data()[from];
        }
    if (t == 0) {
        w_[OUT_B] = s.out_b;
        m_.data()[OUT_B] = s.out_b_m;
        v_.data()[OUT_B] = s.out_b_v;
    }
}

namespace {

// torch.optim.Adam (single-tensor, PyTorch 1.13) on n weights, their
// gradient (zeroed here) and moments: Python doubles turned into the float
// scalars of the tensor operations.
struct AdamStep {
    float b1, one_b1, b2, one_b2, neg_step, bias2_sqrt, eps;
    AdamStep(double lr, double count) {
        const double bias1 = 1 - std::pow(BETA1, count), bias2 = 1 - std::pow(BETA2, count);
        b1 = float(BETA1);
        one_b1 = float(1 - BETA1);
        b2 = float(BETA2);
        one_b2 = float(1 - BETA2);
        neg_step = float(-(lr / bias1));
        bias2_sqrt = float(std::sqrt(bias2));
        eps = float(EPS);
    }
    void apply(float* __restrict w, float* __restrict g, float* __restrict m, float* __restrict v,
               size_t n) const {
        for (size_t i = 0; i < n; ++i) {
            const float gi = g[i];
            g[i] = 0.0f;
            m[i] = m[i] * b1 + one_b1 * gi;
            v[i] = v[i] * b2 + (one_b2 * gi) * gi;
            const float denom = std::sqrt(v[i]) / bias2_sqrt + eps;
            const float x = w[i] + (neg_step * m[i]) / denom;
            w[i] = x < -WEIGHT_LIMIT ? -WEIGHT_LIMIT : x > WEIGHT_LIMIT ? WEIGHT_LIMIT : x;
        }
    }
};

} // namespace

void Trainer::adam(Slice& s, long step) {
    const AdamStep a(schedule_.at(first_step_ + step), double(adam_steps + step + 1));
    for (Slice::Part* p : {&s.ft, &s.bias, &s.out})
        a.apply(p->w.data(), p->g.data(), p->m.data(), p->v.data(), p->w.size());
    a.apply(&s.out_b, &s.out_b_g, &s.out_b_m, &s.out_b_v, 1);
}

} // namespace train
