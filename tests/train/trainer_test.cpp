// The fast trainer: its copies of numpy's and PyTorch's random streams, its
// first weights, its gradient (against finite differences of a plain
// double-precision model), the independence of its floats from the thread
// count, its network files and its checkpoints.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "eval/nnue_network.h"
#include "support/engine.h"
#include "train/checkpoint.h"
#include "train/model.h"
#include "train/records.h"
#include "train/reference_rng.h"
#include "train/trainer.h"
#include "train_support.h"

namespace {

using namespace train;

std::vector<uint32_t> numpy_permutation(uint64_t seed, size_t n) {
    std::vector<uint32_t> p(n);
    NumpyGenerator(seed).permutation(p.data(), n);
    return p;
}

// The values below are what numpy 1.24 and PyTorch 1.13 give, for example
// np.random.default_rng(1).permutation(10) and
// torch.randperm(10, generator=torch.Generator().manual_seed(1)).
TEST(ReferenceRng, NumpyPermutation) {
    EXPECT_EQ(numpy_permutation(1, 10), (std::vector<uint32_t>{8, 4, 7, 0, 1, 2, 5, 9, 6, 3}));
    EXPECT_EQ(numpy_permutation(0, 12),
              (std::vector<uint32_t>{9, 2, 7, 4, 5, 11, 0, 3, 6, 10, 8, 1}));
    // A seed of more than 32 bits is two words of entropy.
    EXPECT_EQ(numpy_permutation((uint64_t(1) << 40) + 5, 12),
              (std::vector<uint32_t>{9, 5, 1, 2, 8, 3, 0, 10, 7, 4, 6, 11}));
    // The same generator's second permutation.
    NumpyGenerator g(1);
    std::vector<uint32_t> first(1000), second(8);
    g.permutation(first.data(), first.size());
    g.permutation(second.data(), second.size());
    EXPECT_EQ(second, (std::vector<uint32_t>{2, 5, 3, 6, 1, 4, 0, 7}));
}

TEST(ReferenceRng, TorchRandperm) {
    TorchGenerator g(1);
    std::vector<uint32_t> a(10), b(10);
    g.randperm(a.data(), 10);
    g.randperm(b.data(), 10);
    EXPECT_EQ(a, (std::vector<uint32_t>{5, 6, 1, 2, 0, 8, 9, 3, 7, 4}));
    EXPECT_EQ(b, (std::vector<uint32_t>{2, 3, 1, 8, 9, 0, 6, 7, 4, 5}));
    TorchGenerator h(42);
    std::vector<uint32_t> c(12);
    h.randperm(c.data(), 12);
    EXPECT_EQ(c, (std::vector<uint32_t>{6, 8, 1, 7, 0, 2, 10, 11, 4, 3, 5, 9}));
}

TEST(Model, FirstWeightsOfASeedAreTheScripts) {
    // torch.manual_seed(1); Network() of scripts/train-nnue.
    Floats w(PARAMS_PADDED);
    init_from_seed(w.data(), 1);
    EXPECT_EQ(w.data()[FT_W + 0], 0x1.a4de64p-7f);
    EXPECT_EQ(w.data()[FT_W + 1], 0x1.bb7f8ap-8f);
    EXPECT_EQ(w.data()[FT_W + 767 * HIDDEN + 255], 0x1.eb895cp-6f);
    EXPECT_EQ(w.data()[FT_B + 0], 0x1.fb2f3cp-6f);
    EXPECT_EQ(w.data()[FT_B + 255], -0x1.73dc70p-6f);
    EXPECT_EQ(w.data()[OUT_W + 0], -0x1.953874p-10f);
    EXPECT_EQ(w.data()[OUT_W + 511], 0x1.7eff56p-7f);
    EXPECT_EQ(w.data()[OUT_B], -0x1.fa1ad2p-9f);
    for (size_t i = PARAMS; i < PARAMS_PADDED; ++i) EXPECT_EQ(w.data()[i], 0.0f);
}

TEST(Schedule, ACosineFromTheFirstRateToTheLast) {
    Schedule s;
    s.lr = 0.002;
    s.end = 0.01;
    s.total_steps = 100;
    EXPECT_DOUBLE_EQ(s.at(0), 0.002);
    EXPECT_NEAR(s.at(50), 0.5 * (0.002 + 0.00002), 1e-15);
    EXPECT_NEAR(s.at(100), 0.00002, 1e-15);
}

std::vector<Record> parse(const std::vector<uint8_t>& bytes) {
    std::vector<Record> out(bytes.size() / RECORD_BYTES);
    const ParseReport rep = parse_records(bytes.data(), bytes.size(), out.data());
    EXPECT_TRUE(rep.ok) << rep.why;
    return out;
}

// The model in doubles, written plainly from the README's formula: the mean
// squared error of sigmoid(400 y / K) against the targets.
double reference_loss(const std::vector<double>& w, const std::vector<Record>& recs,
                      const std::vector<float>& targets, double k) {
    double total = 0;
    for (size_t r = 0; r < recs.size(); ++r) {
        uint16_t white[32], black[32];
        const int n = record_features(recs[r], white, black);
        const uint16_t* side[2] = {recs[r].stm ? black : white, recs[r].stm ? white : black};
        double y = w[OUT_B];
        for (int half = 0; half < 2; ++half)
            for (int j = 0; j < HIDDEN; ++j) {
                double a = w[FT_B + size_t(j)];
                for (int i = 0; i < n; ++i)
                    a += w[FT_W + size_t(side[half][i]) * HIDDEN + size_t(j)];
                a = a < 0 ? 0 : a > 1 ? 1 : a;
                y += a * a * w[OUT_W + size_t(half * HIDDEN + j)];
            }
        const double p = 1 / (1 + std::exp(-400 * y / k));
        total += (p - targets[r]) * (p - targets[r]);
    }
    return total / double(recs.size());
}

// One Adam step from fresh moments moves each weight by -lr g / (|g| + eps):
// about lr against the sign of its derivative, which finite differences of
// the double model give.
TEST(Trainer, OneStepMovesEveryWeightAgainstItsDerivative) {
    const std::vector<Record> recs = parse(train_support::random_records(3, 7));
    const std::vector<float> targets = {0.9f, 0.25f, 0.5f};
    const double k = 300;
    for (int threads : {1, 5}) {
        Floats w(PARAMS_PADDED);
        init_from_seed(w.data(), 3);
        std::vector<float> before(w.data(), w.data() + PARAMS);
        {
            Trainer t(w.data(), recs.data(), targets.data(), threads, k);
            Schedule s;
            s.lr = 1e-5;
            s.end = 1;
            const uint32_t order[3] = {2, 0, 1};
            const double loss = t.train(order, 3, 3, s, 0);
            std::vector<double> wd(before.begin(), before.end());
            EXPECT_NEAR(loss / 3, reference_loss(wd, recs, targets, k), 1e-6);
        }
        // The weights to check: every 5th neuron of the rows of position 0's
        // features, both biases, the output layer; and rows no position has.
        std::vector<size_t> touched, untouched;
        uint16_t white[32], black[32];
        const int n = record_features(recs[0], white, black);
        for (int i = 0; i < n; ++i)
            for (const uint16_t f : {white[i], black[i]})
                for (int j = i % 5; j < HIDDEN; j += 5)
                    touched.push_back(FT_W + size_t(f) * HIDDEN + size_t(j));
        for (size_t i = FT_B; i < PARAMS; ++i) touched.push_back(i);
        for (int f = 0; f < INPUTS; ++f) {
            bool used = false;
            for (const Record& r : recs) {
                uint16_t a[32], b[32];
                const int m = record_features(r, a, b);
                for (int i = 0; i < m; ++i) used = used || a[i] == f || b[i] == f;
            }
            if (!used) untouched.push_back(FT_W + size_t(f) * HIDDEN + size_t(f % HIDDEN));
        }
        ASSERT_FALSE(untouched.empty());
        for (size_t i : untouched) EXPECT_EQ(w.data()[i], before[i]) << i;

        std::vector<double> wd(before.begin(), before.end());
        int checked = 0;
        for (size_t i : touched) {
            const double h = 1e-6, saved = wd[i];
            wd[i] = saved + h;
            const double up = reference_loss(wd, recs, targets, k);
            wd[i] = saved - h;
            const double down = reference_loss(wd, recs, targets, k);
            wd[i] = saved;
            const double g = (up - down) / (2 * h);
            if (std::fabs(g) < 1e-5) continue; // too close to 0 or to a kink to tell
            const double expected = -1e-5 * g / (std::fabs(g) + 1e-8);
            const double moved = double(w.data()[i]) - double(before[i]);
            EXPECT_NEAR(moved, expected, 2e-8)
                << "weight " << i << " with " << threads << " threads";
            ++checked;
        }
        EXPECT_GT(checked, 500);
    }
}

// Two epochs of 12 steps on random records with t threads: the weights, the
// training loss and the held-back loss.
struct Trained {
    std::vector<float> w;
    double loss, held;
};

Trained run_with(int threads, const std::vector<Record>& recs, const std::vector<float>& targets,
                 const std::vector<uint32_t>& order) {
    Floats w(PARAMS_PADDED);
    init_from_seed(w.data(), 2);
    Trainer t(w.data(), recs.data(), targets.data(), threads, 400);
    EXPECT_EQ(t.threads(), threads > Trainer::max_threads() ? Trainer::max_threads() : threads);
    Schedule s;
    s.total_steps = 2 * 12;
    Trained r;
    r.loss = t.train(order.data(), 2900, 256, s, 0);
    r.loss += t.train(order.data(), 2900, 256, s, 12);
    r.held = t.loss_sum(order.data() + 2900, 100);
    EXPECT_EQ(t.adam_steps, 24);
    r.w.assign(w.data(), w.data() + PARAMS);
    return r;
}

TEST(Trainer, TheSameFloatsOnEveryRunAndCloseOnesOnAnyThreads) {
    const std::vector<Record> recs = parse(train_support::random_records(3000, 11));
    std::vector<float> targets(recs.size());
    for (size_t i = 0; i < recs.size(); ++i) targets[i] = float((i * 37) % 101) / 100.0f;
    std::vector<uint32_t> order(recs.size());
    NumpyGenerator(5).permutation(order.data(), order.size());

    const Trained one = run_with(1, recs, targets, order);
    for (int threads : {3, 7, 100}) {
        const Trained a = run_with(threads, recs, targets, order);
        const Trained b = run_with(threads, recs, targets, order);
        EXPECT_TRUE(a.w == b.w) << threads << " threads train other floats on another run";
        EXPECT_EQ(a.loss, b.loss);
        EXPECT_EQ(a.held, b.held);
        // Another grouping of the same sums: the last bits differ, and Adam
        // turns a few nearly zero gradients the other way.
        EXPECT_NEAR(a.loss, one.loss, 1e-5 * one.loss) << threads;
        EXPECT_NEAR(a.held, one.held, 1e-4 * one.held) << threads;
        size_t apart = 0;
        for (size_t i = 0; i < PARAMS; ++i) apart += std::fabs(a.w[i] - one.w[i]) > 1e-4f;
        EXPECT_LT(apart, PARAMS / 1000) << threads;
    }
}

TEST(Model, NetworkFilesReadBackAsTheEngineReadsThem) {
    test_support::init_engine();
    Floats w(PARAMS_PADDED);
    init_from_seed(w.data(), 9);
    w.data()[OUT_B] = 0.3f;
    std::unique_ptr<eval::Network> q(new eval::Network), back(new eval::Network);
    quantise(w.data(), "unit-test", *q);
    const std::string bytes = network_file_bytes(*q);
    ASSERT_EQ(bytes.size(), size_t(eval::net_file_bytes(256, 1)));
    char why[160];
    ASSERT_TRUE(eval::read_network(reinterpret_cast<const unsigned char*>(bytes.data()),
                                   bytes.size(), *back, why, sizeof why))
        << why;
    EXPECT_STREQ(back->name, "unit-test");
    EXPECT_EQ(memcmp(back->ft_w, q->ft_w, 768 * 256 * 2), 0);
    EXPECT_EQ(back->out_b[0], int32_t(std::nearbyint(0.3 * 255 * 64)));
    Floats again(PARAMS_PADDED);
    init_from_network(again.data(), *back);
    for (size_t i = 0; i < PARAMS; ++i) {
        const double scale = i >= OUT_B ? 255.0 * 64 : i >= OUT_W ? 64.0 : 255.0;
        EXPECT_LE(std::fabs(double(again.data()[i]) - double(w.data()[i])), 0.5 / scale + 1e-7)
            << i;
    }
}

TEST(Checkpoint, WritesAndReadsBackEveryFloat) {
    Floats w(PARAMS_PADDED), m(PARAMS_PADDED), v(PARAMS_PADDED);
    init_from_seed(w.data(), 4);
    for (size_t i = 0; i < PARAMS; ++i) {
        m.data()[i] = float(i) * 1e-6f;
        v.data()[i] = float(i % 7) * 1e-9f;
    }
    char dir[] = "/tmp/orlo-ckpt-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/run.ckpt";
    CheckpointInfo info;
    info.epoch = 3;
    info.batch = 512;
    info.adam_steps = 123456;
    info.records = 98765;
    info.seed = 42;
    std::string error;
    ASSERT_TRUE(write_checkpoint(path, info, w.data(), m.data(), v.data(), error)) << error;
    Floats w2(PARAMS_PADDED), m2(PARAMS_PADDED), v2(PARAMS_PADDED);
    CheckpointInfo got;
    ASSERT_TRUE(read_checkpoint(path, got, w2.data(), m2.data(), v2.data(), error)) << error;
    EXPECT_EQ(got.epoch, 3u);
    EXPECT_EQ(got.batch, 512u);
    EXPECT_EQ(got.adam_steps, 123456u);
    EXPECT_EQ(got.records, 98765u);
    EXPECT_EQ(got.seed, 42u);
    EXPECT_EQ(memcmp(w.data(), w2.data(), PARAMS * sizeof(float)), 0);
    EXPECT_EQ(memcmp(m.data(), m2.data(), PARAMS * sizeof(float)), 0);
    EXPECT_EQ(memcmp(v.data(), v2.data(), PARAMS * sizeof(float)), 0);

    // Anything else is refused.
    FILE* f = fopen(path.c_str(), "r+b");
    fputs("X", f);
    fclose(f);
    EXPECT_FALSE(read_checkpoint(path, got, w2.data(), m2.data(), v2.data(), error));
    EXPECT_NE(error.find("not a checkpoint of this trainer"), std::string::npos) << error;
    ASSERT_EQ(truncate(path.c_str(), 100), 0);
    EXPECT_FALSE(read_checkpoint(path, got, w2.data(), m2.data(), v2.data(), error));
    unlink(path.c_str());
    rmdir(dir);
}

} // namespace
