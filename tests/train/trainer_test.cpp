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

const Architecture NARROW{256, 1}, WIDE{512, 8};

TEST(Model, FirstWeightsOfASeedAreTheScripts) {
    // torch.manual_seed(1); Network(hidden, buckets) of scripts/train-nnue.
    struct Case {
        Architecture arch;
        float ft_w_first, ft_w_second, ft_w_last, ft_b_first, ft_b_last, out_w_first, out_w_last,
            out_b_first, out_b_last;
    };
    const Case cases[] = {
        {NARROW, 0x1.a4de64p-7f, 0x1.bb7f8ap-8f, 0x1.eb895cp-6f, 0x1.fb2f3cp-6f, -0x1.73dc70p-6f,
         -0x1.953874p-10f, 0x1.7eff56p-7f, -0x1.fa1ad2p-9f, -0x1.fa1ad2p-9f},
        {WIDE, -0x1.f0e8c6p-6f, 0x1.142626p-6f, -0x1.084fc4p-5f, 0x1.56aa54p-5f, 0x1.8c343cp-6f,
         0x1.ee68p-7f, 0x1.ee868p-10f, -0x1.97ee6p-7f, -0x1.a1d7b8p-6f},
    };
    for (const Case& c : cases) {
        const Architecture& a = c.arch;
        SCOPED_TRACE(a.hidden);
        Floats w(a.padded());
        init_from_seed(w.data(), a, 1);
        const float* x = w.data();
        EXPECT_EQ(x[0], c.ft_w_first);
        EXPECT_EQ(x[1], c.ft_w_second);
        EXPECT_EQ(x[a.ft_b() - 1], c.ft_w_last);
        EXPECT_EQ(x[a.ft_b()], c.ft_b_first);
        EXPECT_EQ(x[a.out_w() - 1], c.ft_b_last);
        EXPECT_EQ(x[a.out_w()], c.out_w_first);
        EXPECT_EQ(x[a.out_b() - 1], c.out_w_last);
        EXPECT_EQ(x[a.out_b()], c.out_b_first);
        EXPECT_EQ(x[a.params() - 1], c.out_b_last);
        for (size_t i = a.params(); i < a.padded(); ++i) EXPECT_EQ(x[i], 0.0f);
    }
}

TEST(Schedule, ACosineFromTheFirstRateToTheLast) {
    Schedule s;
    s.lr = 0.002;
    s.end = 0.01;
    s.total_steps = 100;
    EXPECT_DOUBLE_EQ(s.at(0), 0.002);
    EXPECT_NEAR(s.at(50), 0.5 * (0.002 + 0.00002), 1e-15);
    EXPECT_NEAR(s.at(100), 0.00002, 1e-15);
    // A warmup scales the cosine's rate up linearly over its steps and then
    // leaves it as it was.
    Schedule w = s;
    w.warmup = 10;
    EXPECT_NEAR(w.at(0), s.at(0) / 10, 1e-15);
    EXPECT_NEAR(w.at(4), s.at(4) / 2, 1e-15);
    EXPECT_DOUBLE_EQ(w.at(9), s.at(9));
    EXPECT_DOUBLE_EQ(w.at(50), s.at(50));
}

std::vector<Record> parse(const std::vector<uint8_t>& bytes) {
    std::vector<Record> out(bytes.size() / RECORD_BYTES);
    const ParseReport rep = parse_records(bytes.data(), bytes.size(), out.data());
    EXPECT_TRUE(rep.ok) << rep.why;
    return out;
}

// The model in doubles, written plainly from the format's formula: the mean
// squared error of sigmoid(400 y / K) against the targets, each record in the
// output bucket of its number of pieces and with the run's inputs.
double reference_loss(const Architecture& arch, const std::vector<double>& w,
                      const std::vector<Record>& recs, const std::vector<float>& targets,
                      double k) {
    const size_t h = size_t(arch.hidden);
    double total = 0;
    for (size_t r = 0; r < recs.size(); ++r) {
        uint16_t white[32], black[32];
        const int n = record_inputs(recs[r], arch, white, black);
        const uint16_t* side[2] = {recs[r].stm ? black : white, recs[r].stm ? white : black};
        const size_t bucket = arch.buckets == 1 ? 0 : size_t(n - 2) / 4;
        double y = w[arch.out_b() + bucket];
        for (size_t half = 0; half < 2; ++half)
            for (size_t j = 0; j < h; ++j) {
                double a = w[arch.ft_b() + j];
                for (int i = 0; i < n; ++i) a += w[size_t(side[half][i]) * h + j];
                a = a < 0 ? 0 : a > 1 ? 1 : a;
                y += a * a * w[arch.out_w() + bucket * 2 * h + half * h + j];
            }
        const double p = 1 / (1 + std::exp(-400 * y / k));
        total += (p - targets[r]) * (p - targets[r]);
    }
    return total / double(recs.size());
}

// One Adam step from fresh moments moves each weight by -lr g / (|g| + eps):
// about lr against the sign of its derivative, which finite differences of
// the double model give.  A weight no position reaches (a feature row no
// piece has, a bucket no position is in) stays where it was.
TEST(Trainer, OneStepMovesEveryWeightAgainstItsDerivative) {
    const std::vector<Record> recs = parse(train_support::random_records(3, 7));
    const std::vector<float> targets = {0.9f, 0.25f, 0.5f};
    const double k = 300;
    struct Case {
        Architecture arch;
        int threads;
        size_t stride; // of the neurons and output weights checked
    };
    const Case cases[] = {
        {NARROW, 1, 1}, {NARROW, 5, 1}, {{256, 8}, 5, 1}, {WIDE, 3, 4}, {{256, 8, true}, 5, 1}};
    for (const Case& c : cases) {
        const Architecture& a = c.arch;
        SCOPED_TRACE(testing::Message()
                     << a.hidden << " hidden, " << a.buckets << " buckets, "
                     << (a.mirrored ? "mirrored, " : "") << c.threads << " threads");
        const size_t h = size_t(a.hidden);
        Floats w(a.padded());
        init_from_seed(w.data(), a, 3);
        std::vector<float> before(w.data(), w.data() + a.params());
        {
            Trainer t(a, w.data(), recs.data(), targets.data(), c.threads, k);
            Schedule s;
            s.lr = 1e-5;
            s.end = 1;
            const uint32_t order[3] = {2, 0, 1};
            const double loss = t.train(order, 3, 3, s, 0);
            std::vector<double> wd(before.begin(), before.end());
            EXPECT_NEAR(loss / 3, reference_loss(a, wd, recs, targets, k), 1e-6);
        }
        // The weights to check: every 5th neuron of the rows of position 0's
        // features, both biases, the output layer; and the weights no
        // position reaches.
        std::vector<size_t> touched, untouched;
        uint16_t white[32], black[32];
        const int n = record_inputs(recs[0], a, white, black);
        for (int i = 0; i < n; ++i)
            for (const uint16_t f : {white[i], black[i]})
                for (size_t j = size_t(i % 5); j < h; j += 5) touched.push_back(f * h + j);
        std::vector<bool> bucket_used(size_t(a.buckets), false);
        for (const Record& r : recs) bucket_used[size_t(record_bucket(r, a))] = true;
        for (size_t i = a.ft_b(); i < a.out_w(); ++i) touched.push_back(i);
        for (size_t i = a.out_w(); i < a.params(); i += i < a.out_b() ? c.stride : 1) {
            const size_t bucket = i >= a.out_b() ? i - a.out_b() : (i - a.out_w()) / (2 * h);
            (bucket_used[bucket] ? touched : untouched).push_back(i);
        }
        for (int f = 0; f < INPUTS; ++f) {
            bool used = false;
            for (const Record& r : recs) {
                uint16_t x[32], y[32];
                const int m = record_inputs(r, a, x, y);
                for (int i = 0; i < m; ++i) used = used || x[i] == f || y[i] == f;
            }
            if (!used) untouched.push_back(size_t(f) * h + size_t(f) % h);
        }
        ASSERT_FALSE(untouched.empty());
        if (a.buckets > 1) {
            ASSERT_GT(untouched.size(), 2 * h / c.stride) << "no bucket left out";
        }
        for (size_t i : untouched) EXPECT_EQ(w.data()[i], before[i]) << i;

        std::vector<double> wd(before.begin(), before.end());
        int checked = 0;
        for (size_t i : touched) {
            const double step = 1e-6, saved = wd[i];
            wd[i] = saved + step;
            const double up = reference_loss(a, wd, recs, targets, k);
            wd[i] = saved - step;
            const double down = reference_loss(a, wd, recs, targets, k);
            wd[i] = saved;
            const double g = (up - down) / (2 * step);
            if (std::fabs(g) < 1e-5) continue; // too close to 0 or to a kink to tell
            const double expected = -1e-5 * g / (std::fabs(g) + 1e-8);
            const double moved = double(w.data()[i]) - double(before[i]);
            EXPECT_NEAR(moved, expected, 2e-8) << "weight " << i;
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

Trained run_with(const Architecture& a, int threads, const std::vector<Record>& recs,
                 const std::vector<float>& targets, const std::vector<uint32_t>& order) {
    Floats w(a.padded());
    init_from_seed(w.data(), a, 2);
    Trainer t(a, w.data(), recs.data(), targets.data(), threads, 400);
    EXPECT_EQ(t.threads(), threads > Trainer::max_threads() ? Trainer::max_threads() : threads);
    Schedule s;
    s.total_steps = 2 * 12;
    Trained r;
    r.loss = t.train(order.data(), 2900, 256, s, 0);
    r.loss += t.train(order.data(), 2900, 256, s, 12);
    r.held = t.loss_sum(order.data() + 2900, 100);
    EXPECT_EQ(t.adam_steps, 24);
    r.w.assign(w.data(), w.data() + a.params());
    return r;
}

TEST(Trainer, TheSameFloatsOnEveryRunAndCloseOnesOnAnyThreads) {
    const std::vector<Record> recs = parse(train_support::random_records(3000, 11));
    std::vector<float> targets(recs.size());
    for (size_t i = 0; i < recs.size(); ++i) targets[i] = float((i * 37) % 101) / 100.0f;
    std::vector<uint32_t> order(recs.size());
    NumpyGenerator(5).permutation(order.data(), order.size());

    struct Case {
        Architecture arch;
        std::vector<int> threads;
    };
    const Case cases[] = {{NARROW, {3, 7, 100}}, {WIDE, {7}}};
    for (const Case& c : cases) {
        const Architecture& a = c.arch;
        const Trained one = run_with(a, 1, recs, targets, order);
        for (int threads : c.threads) {
            SCOPED_TRACE(testing::Message() << a.hidden << " hidden, " << threads << " threads");
            const Trained x = run_with(a, threads, recs, targets, order);
            const Trained y = run_with(a, threads, recs, targets, order);
            EXPECT_TRUE(x.w == y.w) << "other floats on another run";
            EXPECT_EQ(x.loss, y.loss);
            EXPECT_EQ(x.held, y.held);
            // Another grouping of the same sums: the last bits differ, and
            // Adam turns a few nearly zero gradients the other way.
            EXPECT_NEAR(x.loss, one.loss, 1e-5 * one.loss);
            EXPECT_NEAR(x.held, one.held, 1e-4 * one.held);
            size_t apart = 0;
            for (size_t i = 0; i < a.params(); ++i) apart += std::fabs(x.w[i] - one.w[i]) > 1e-4f;
            EXPECT_LT(apart, a.params() / 1000);
        }
    }
}

// A narrower network fills the first neurons of a wider run; the others
// keep the seed's feature weights and have no output weight, so the wider
// model starts from the narrower one's outputs in every bucket.
TEST(Model, ANarrowerNetworkStartsAWiderRunFromItsOutputs) {
    const Architecture eight{256, 8};
    Floats narrow(eight.padded()), back(eight.padded()), wide(WIDE.padded()), seeded(WIDE.padded());
    init_from_seed(narrow.data(), eight, 4);
    for (size_t k = 0; k < 8; ++k) narrow.data()[eight.out_b() + k] = 0.01f * float(k);
    std::unique_ptr<eval::Network> q(new eval::Network);
    quantise(narrow.data(), eight, "narrow", *q);
    std::string why;
    ASSERT_TRUE(init_from_network(back.data(), eight, *q, why)) << why;
    init_from_seed(wide.data(), WIDE, 7);
    memcpy(seeded.data(), wide.data(), WIDE.params() * sizeof(float));
    ASSERT_TRUE(init_from_network(wide.data(), WIDE, *q, why)) << why;

    const uint16_t us[] = {3, 90, 200, 333, 511, 700, 767},
                   them[] = {0, 64, 128, 450, 600, 701, 766};
    for (int b = 0; b < 8; ++b) {
        const float want = model_output(back.data(), eight, b, us, them, 7);
        EXPECT_NEAR(model_output(wide.data(), WIDE, b, us, them, 7), want,
                    1e-6f * (1 + std::fabs(want)))
            << "bucket " << b;
        // The new neurons are where the seed put them, and silent.
        for (size_t half = 0; half < 2; ++half)
            EXPECT_EQ(wide.data()[WIDE.out_w() + size_t(b) * 1024 + half * 512 + 300], 0.0f);
    }
    for (size_t f : {size_t(0), size_t(500), size_t(767)}) {
        EXPECT_EQ(wide.data()[f * 512 + 10], back.data()[f * 256 + 10]) << "feature " << f;
        EXPECT_EQ(wide.data()[f * 512 + 400], seeded.data()[f * 512 + 400]) << "feature " << f;
    }
    EXPECT_EQ(wide.data()[WIDE.ft_b() + 400], seeded.data()[WIDE.ft_b() + 400]);
}

// Each architecture's file reads back in the engine as the weights it was
// written from, in the version that says it: version 1 for 256 and one output,
// 3 for mirrored inputs, 2 for the rest.
TEST(Model, NetworkFilesReadBackAsTheEngineReadsThem) {
    test_support::init_engine();
    const Architecture archs[] = {NARROW, {256, 8}, {512, 1}, WIDE, {256, 1, true}, {512, 8, true}};
    for (const Architecture& a : archs) {
        SCOPED_TRACE(testing::Message() << a.hidden << " hidden, " << a.buckets << " buckets"
                                        << (a.mirrored ? ", mirrored" : ""));
        Floats w(a.padded());
        init_from_seed(w.data(), a, 9);
        w.data()[a.out_b()] = 0.3f;
        std::unique_ptr<eval::Network> q(new eval::Network), back(new eval::Network);
        quantise(w.data(), a, "unit-test", *q);
        const std::string bytes = network_file_bytes(*q);
        ASSERT_EQ(bytes.size(), size_t(eval::net_file_bytes(a.hidden, a.buckets)));
        EXPECT_EQ(bytes[8], a == NARROW ? 1 : a.mirrored ? 3 : 2);
        char why[160];
        ASSERT_TRUE(eval::read_network(reinterpret_cast<const unsigned char*>(bytes.data()),
                                       bytes.size(), *back, why, sizeof why))
            << why;
        EXPECT_STREQ(back->name, "unit-test");
        EXPECT_EQ(back->hidden, a.hidden);
        EXPECT_EQ(back->buckets, a.buckets);
        EXPECT_EQ(back->mirrored, a.mirrored);
        EXPECT_EQ(back->qb, eval::NET_QB);
        EXPECT_EQ(back->out_b[0], int32_t(std::nearbyint(0.3 * 255 * eval::NET_QB)));
        Floats again(a.padded());
        std::string reason;
        ASSERT_TRUE(init_from_network(again.data(), a, *back, reason)) << reason;
        for (size_t i = 0; i < a.params(); ++i) {
            const double qb = eval::NET_QB;
            const double scale = i >= a.out_b() ? 255.0 * qb : i >= a.out_w() ? qb : 255.0;
            ASSERT_LE(std::fabs(double(again.data()[i]) - double(w.data()[i])), 0.5 / scale + 1e-7)
                << i;
        }
    }
}

// A network of one output starts each bucket of a bucketed run from that
// output, and a plain network a mirrored run with its weights as they are;
// a wider one, or one of more buckets than the run, is refused.
TEST(Model, ANetworkStartsARunOfItsWidth) {
    Floats w(NARROW.padded()), wide(WIDE.padded()), bucketed(Architecture{256, 8}.padded());
    init_from_seed(w.data(), NARROW, 4);
    std::unique_ptr<eval::Network> one(new eval::Network), eight(new eval::Network);
    quantise(w.data(), NARROW, "one", *one);
    std::string why;
    const Architecture eight_arch{256, 8};
    ASSERT_TRUE(init_from_network(bucketed.data(), eight_arch, *one, why)) << why;
    Floats back(NARROW.padded()), mirrored(NARROW.padded());
    ASSERT_TRUE(init_from_network(back.data(), NARROW, *one, why)) << why;
    ASSERT_TRUE(init_from_network(mirrored.data(), {256, 1, true}, *one, why)) << why;
    EXPECT_EQ(memcmp(mirrored.data(), back.data(), NARROW.params() * sizeof(float)), 0);
    EXPECT_EQ(memcmp(bucketed.data(), back.data(), NARROW.out_w() * sizeof(float)), 0);
    for (size_t b = 0; b < 8; ++b) {
        EXPECT_EQ(memcmp(bucketed.data() + eight_arch.out_w() + b * 512,
                         back.data() + NARROW.out_w(), 512 * sizeof(float)),
                  0)
            << "bucket " << b;
        EXPECT_EQ(bucketed.data()[eight_arch.out_b() + b], back.data()[NARROW.out_b()]);
    }

    std::unique_ptr<eval::Network> wider(new eval::Network);
    init_from_seed(wide.data(), WIDE, 4);
    quantise(wide.data(), WIDE, "wide", *wider);
    EXPECT_FALSE(init_from_network(back.data(), NARROW, *wider, why));
    EXPECT_EQ(why, "it has 512 hidden neurons, this run trains 256 (-hidden)");
    quantise(bucketed.data(), eight_arch, "eight", *eight);
    EXPECT_FALSE(init_from_network(back.data(), NARROW, *eight, why));
    EXPECT_EQ(why, "it has 8 output buckets, this run trains 1 (-buckets)");
}

TEST(Checkpoint, WritesAndReadsBackEveryFloat) {
    const Architecture& a = WIDE;
    Floats w(a.padded()), m(a.padded()), v(a.padded());
    init_from_seed(w.data(), a, 4);
    for (size_t i = 0; i < a.params(); ++i) {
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
    ASSERT_TRUE(write_checkpoint(path, a, info, w.data(), m.data(), v.data(), error)) << error;
    Floats w2(a.padded()), m2(a.padded()), v2(a.padded());
    CheckpointInfo got;
    ASSERT_TRUE(read_checkpoint(path, a, got, w2.data(), m2.data(), v2.data(), error)) << error;
    EXPECT_EQ(got.epoch, 3u);
    EXPECT_EQ(got.batch, 512u);
    EXPECT_EQ(got.adam_steps, 123456u);
    EXPECT_EQ(got.records, 98765u);
    EXPECT_EQ(got.seed, 42u);
    EXPECT_EQ(memcmp(w.data(), w2.data(), a.params() * sizeof(float)), 0);
    EXPECT_EQ(memcmp(m.data(), m2.data(), a.params() * sizeof(float)), 0);
    EXPECT_EQ(memcmp(v.data(), v2.data(), a.params() * sizeof(float)), 0);

    // A run of another architecture is told what the checkpoint holds.
    for (const Architecture& other : {NARROW, Architecture{512, 1}}) {
        EXPECT_FALSE(read_checkpoint(path, other, got, w2.data(), m2.data(), v2.data(), error));
        EXPECT_NE(error.find("a checkpoint of 512 hidden and 8 output buckets, this run trains " +
                             std::to_string(other.hidden) + " and " +
                             std::to_string(other.buckets)),
                  std::string::npos)
            << error;
    }
    // And of the other inputs, both ways.
    const Architecture mirrored{512, 8, true};
    EXPECT_FALSE(read_checkpoint(path, mirrored, got, w2.data(), m2.data(), v2.data(), error));
    EXPECT_NE(error.find("a checkpoint of plain inputs, this run trains mirrored ones (-mirror)"),
              std::string::npos)
        << error;
    ASSERT_TRUE(write_checkpoint(path, mirrored, info, w.data(), m.data(), v.data(), error))
        << error;
    EXPECT_TRUE(read_checkpoint(path, mirrored, got, w2.data(), m2.data(), v2.data(), error))
        << error;
    EXPECT_FALSE(read_checkpoint(path, a, got, w2.data(), m2.data(), v2.data(), error));
    EXPECT_NE(error.find("a checkpoint of mirrored inputs, this run trains plain ones (-mirror)"),
              std::string::npos)
        << error;
    // Anything else is refused.
    FILE* f = fopen(path.c_str(), "r+b");
    fputs("X", f);
    fclose(f);
    EXPECT_FALSE(read_checkpoint(path, a, got, w2.data(), m2.data(), v2.data(), error));
    EXPECT_NE(error.find("not a checkpoint of this trainer"), std::string::npos) << error;
    ASSERT_EQ(truncate(path.c_str(), 100), 0);
    EXPECT_FALSE(read_checkpoint(path, a, got, w2.data(), m2.data(), v2.data(), error));
    EXPECT_NE(error.find("not a checkpoint of this trainer"), std::string::npos) << error;
    unlink(path.c_str());
    rmdir(dir);
}

// A checkpoint of the trainer before output buckets ("ORLOTRN1", 48 bytes of
// header) continues as a run of 256 neurons and one output.
TEST(Checkpoint, TheSingleOutputCheckpointsStillRead) {
    const Architecture& a = NARROW;
    Floats w(a.padded());
    init_from_seed(w.data(), a, 6);
    unsigned char head[48] = {'O', 'R', 'L', 'O', 'T', 'R', 'N', '1'};
    const uint64_t fields[][3] = {{8, 256, 4},  {12, a.params(), 4}, {16, 7, 4}, {20, 64, 4},
                                  {24, 999, 8}, {32, 5000, 8},       {40, 3, 8}};
    for (const auto& [at, value, bytes] : fields)
        for (uint64_t i = 0; i < bytes; ++i) head[at + i] = uint8_t(value >> (8 * i));
    char dir[] = "/tmp/orlo-ckpt-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/old.ckpt";
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(head, 1, sizeof head, f);
    const Floats zero(a.padded()); // Adam's moments
    fwrite(w.data(), sizeof(float), a.params(), f);
    for (int k = 0; k < 2; ++k) fwrite(zero.data(), sizeof(float), a.params(), f);
    fclose(f);
    Floats w2(a.padded()), m2(a.padded()), v2(a.padded());
    CheckpointInfo got;
    std::string error;
    ASSERT_TRUE(read_checkpoint(path, a, got, w2.data(), m2.data(), v2.data(), error)) << error;
    EXPECT_EQ(got.epoch, 7u);
    EXPECT_EQ(got.batch, 64u);
    EXPECT_EQ(got.adam_steps, 999u);
    EXPECT_EQ(got.records, 5000u);
    EXPECT_EQ(got.seed, 3u);
    EXPECT_EQ(memcmp(w.data(), w2.data(), a.params() * sizeof(float)), 0);
    EXPECT_FALSE(read_checkpoint(path, WIDE, got, w2.data(), m2.data(), v2.data(), error));
    EXPECT_NE(error.find("a checkpoint of 256 hidden and 1 output buckets"), std::string::npos)
        << error;
    unlink(path.c_str());
    rmdir(dir);
}

} // namespace
