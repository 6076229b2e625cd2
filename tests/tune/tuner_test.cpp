// The tuner: the file it writes is the personality the loader reads, the
// scale fit finds the scale of the data, scores do not depend on the thread
// count or on stale caches, and tuning lowers the error of a small set.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "eval/params.h"
#include "support/engine.h"
#include "tune/data.h"
#include "tune/personality_writer.h"
#include "tune/score.h"
#include "tune/tuner.h"

namespace {

class TunerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test_support::init_engine(); }
    void TearDown() override {
        eval::set_default_params();
        eval::build_eval_tables();
    }
};

std::string temp_path(const char* name) {
    return ::testing::TempDir() + name;
}

std::vector<tune::Sample> fixture() {
    std::string path = std::string(__FILE__);
    path = path.substr(0, path.rfind('/')) + "/../data/tune-positions.txt";
    FILE* f = fopen(path.c_str(), "r");
    EXPECT_NE(f, nullptr) << path;
    std::vector<tune::Sample> out;
    if (!f) return out;
    tune::DataSummary sum = tune::read_samples(f, path.c_str(), out, stderr);
    fclose(f);
    EXPECT_EQ(sum.malformed, 0);
    return out;
}

tune::Sample sample(const char* line) {
    tune::Sample s{};
    const char* why = tune::read_sample(line, s);
    EXPECT_EQ(why, nullptr) << line;
    return s;
}

TEST_F(TunerTest, TheLoaderReadsBackEveryWeightTheWriterWrites) {
    // Distinct values of both signs in both lanes, zeros and the tuner's
    // bounds included: a weight written under the wrong name, a lost sign or
    // a weight left out (the loader makes it 0) all show.
    for (int i = 0; i < eval::NUM_PARAMS; ++i)
        eval::params[i] = eval::pack(i * 37 - 700, i % 5 == 0 ? 0 : 900 - i * 41);
    eval::params[0] = eval::pack(tune::WEIGHT_LIMIT, -tune::WEIGHT_LIMIT);
    eval::PackedScore written[eval::NUM_PARAMS];
    for (int i = 0; i < eval::NUM_PARAMS; ++i) written[i] = eval::params[i];

    const std::string path = temp_path("tuned-roundtrip.txt");
    ASSERT_TRUE(tune::save_personality(path.c_str(), "made by a test\nsecond line"));
    eval::set_default_params();
    ASSERT_EQ(eval::load_personality(path.c_str()), 1);
    for (int i = 0; i < eval::NUM_PARAMS; ++i) {
        EXPECT_EQ(eval::mg_of(eval::params[i]), eval::mg_of(written[i])) << eval::param_names[i];
        EXPECT_EQ(eval::eg_of(eval::params[i]), eval::eg_of(written[i])) << eval::param_names[i];
    }

    FILE* f = fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[256];
    ASSERT_TRUE(fgets(line, sizeof line, f));
    EXPECT_STREQ(line, "# made by a test\n");
    ASSERT_TRUE(fgets(line, sizeof line, f));
    EXPECT_STREQ(line, "# second line\n");
    fclose(f);
    EXPECT_EQ(fopen((path + ".tmp").c_str(), "r"), nullptr) << "the temporary file is renamed";
}

TEST_F(TunerTest, TheScaleFitFindsTheScaleOfTheResults) {
    for (double k : {0.003, 0.0125, 0.04}) {
        std::vector<tune::Sample> samples;
        std::vector<int> scores;
        for (int score = -600; score <= 600; score += 25) {
            tune::Sample s{};
            s.result = float(tune::expected_result(k, score));
            samples.push_back(s);
            scores.push_back(score);
        }
        EXPECT_NEAR(tune::fit_k(samples.data(), scores.data(), samples.size()), k, k * 0.01);
    }
}

TEST_F(TunerTest, ScoresAreWhitesViewOfTheQuiescenceSearch) {
    tune::Scorer s;
    tune::scorer_init(s, 1);
    struct Case {
        const char* line;
        int low, high; // the score lies in [low, high]
    };
    const Case cases[] = {
        // Black a queen up: negative from White's view, whoever is to move.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR b KQkq - [0.0]", -1500, -600},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - [0.0]", -1500, -600},
        // White to move takes the hanging queen: about even after it.
        {"4k3/8/8/3q4/4P3/8/8/4K3 w - - [0.5]", -100, 200},
    };
    for (const Case& c : cases) {
        int score = tune::white_score(*s.workers[0], sample(c.line).pos);
        EXPECT_GE(score, c.low) << c.line;
        EXPECT_LE(score, c.high) << c.line;
    }
}

TEST_F(TunerTest, QuietMeansNotInCheckAndNothingToWinByCaptures) {
    tune::Scorer s;
    tune::scorer_init(s, 2);
    const tune::Sample samples[] = {
        sample("4k3/8/8/8/8/8/4P3/4K3 w - - [1.0]"),   // quiet
        sample("4k3/8/8/3q4/4P3/8/8/4K3 w - - [0.5]"), // the queen hangs
        sample("4k3/8/8/8/8/8/4q3/4K3 w - - [0.0]"),   // in check
        sample("4k3/2p5/8/8/8/8/3P4/4K3 b - - [0.5]"), // quiet, Black to move
    };
    std::vector<char> quiet;
    tune::mark_quiet(s, samples, 4, quiet);
    EXPECT_EQ(quiet, (std::vector<char>{1, 0, 0, 1}));
}

TEST_F(TunerTest, TheErrorDependsOnTheWeightsNotOnThreadsOrStaleCaches) {
    const std::vector<tune::Sample> data = fixture();
    ASSERT_FALSE(data.empty());
    tune::Scorer one, three;
    tune::scorer_init(one, 1);
    tune::scorer_init(three, 3);
    const double k = 0.01;
    const double base = tune::mean_error(one, data.data(), data.size(), k);
    EXPECT_NEAR(tune::mean_error(three, data.data(), data.size(), k), base, 1e-12);

    // Heavier pawns change the scores; the caches filled under the old weights
    // must not answer for the new ones, nor the other way back.
    eval::params[eval::P_PVAL] = eval::pack(1500, 2000);
    tune::weights_changed(three);
    const double heavy = tune::mean_error(three, data.data(), data.size(), k);
    EXPECT_GT(std::abs(heavy - base), 1e-6);
    tune::weights_changed(one);
    EXPECT_NEAR(tune::mean_error(one, data.data(), data.size(), k), heavy, 1e-12);
    eval::set_default_params();
    tune::weights_changed(three);
    EXPECT_NEAR(tune::mean_error(three, data.data(), data.size(), k), base, 1e-12);
}

// Runs the tuner on two threads with its log in a temporary file, counting the
// progress reports (the file writes) in calls when given.
tune::TuneProgress tune_counting(tune::Scorer& s, const std::vector<tune::Sample>& train,
                                 const std::vector<tune::Sample>& held,
                                 const tune::TuneOptions& options, int* calls) {
    tune::scorer_init(s, 2);
    FILE* log = tmpfile();
    tune::PassHook hook = [](const tune::TuneProgress&, void* c) { ++*static_cast<int*>(c); };
    tune::TuneProgress p =
        tune::run_tuning(s, train, held, options, log, calls ? hook : nullptr, calls);
    fclose(log);
    return p;
}

TEST_F(TunerTest, TuningLowersTheErrorAndTouchesOnlyTheNamedWeights) {
    std::vector<tune::Sample> train = fixture();
    ASSERT_GT(train.size(), 40u);
    std::vector<tune::Sample> held(train.end() - 20, train.end());
    train.resize(train.size() - 20);
    // Start from a knight worth a pawn and a half: far from what the games say.
    eval::params[eval::P_NVAL] = eval::pack(1200, 1500);
    tune::TuneOptions options{};
    options.tuned[eval::P_NVAL] = options.tuned[eval::P_PVAL] = true;
    options.max_passes = 3;
    options.min_gain = 0;
    tune::Scorer s;
    int hook_calls = 0;
    tune::TuneProgress p = tune_counting(s, train, held, options, &hook_calls);

    EXPECT_GT(p.k, 0);
    EXPECT_LT(p.train_error, p.train_before);
    EXPECT_GT(p.passes, 0);
    EXPECT_EQ(hook_calls, p.passes);
    EXPECT_GT(eval::mg_of(eval::params[eval::P_NVAL]), 1200) << "the knight gains value";
    for (int i = 0; i < eval::NUM_PARAMS; ++i)
        if (i != eval::P_NVAL && i != eval::P_PVAL) {
            EXPECT_EQ(eval::mg_of(eval::params[i]), eval::param_defaults[i][0])
                << eval::param_names[i];
            EXPECT_EQ(eval::eg_of(eval::params[i]), eval::param_defaults[i][1])
                << eval::param_names[i];
        }
    // What the tuner leaves in force is what it reported.
    tune::weights_changed(s);
    EXPECT_NEAR(tune::mean_error(s, train.data(), train.size(), p.k), p.train_error, 1e-12);
}

} // namespace

namespace {

TEST_F(TunerTest, ABoundKeepsEachWeightNearItsStart) {
    std::vector<tune::Sample> train = fixture();
    ASSERT_FALSE(train.empty());
    // The knight far too cheap again: unbounded, it would climb by thousands.
    eval::params[eval::P_NVAL] = eval::pack(1200, 1500);
    tune::TuneOptions options{};
    options.tuned[eval::P_NVAL] = true;
    options.max_passes = 3;
    options.max_change = 0.1;
    tune::Scorer s;
    tune::TuneProgress p = tune_counting(s, train, {}, options, nullptr);
    EXPECT_LT(p.train_error, p.train_before);
    EXPECT_EQ(eval::mg_of(eval::params[eval::P_NVAL]), 1320) << "pressed against its bound";
    EXPECT_LE(eval::eg_of(eval::params[eval::P_NVAL]), 1650);
    EXPECT_GE(eval::eg_of(eval::params[eval::P_NVAL]), 1350);
}

} // namespace

namespace {

TEST_F(TunerTest, StoppingOnTheHeldBackErrorKeepsTheBestPass) {
    std::vector<tune::Sample> train = fixture();
    ASSERT_FALSE(train.empty());
    // Held-back results opposite to the training ones: whatever the training
    // part teaches makes the held-back error worse, so the best pass is none.
    std::vector<tune::Sample> held = train;
    for (tune::Sample& h : held) h.result = 1 - h.result;
    eval::params[eval::P_NVAL] = eval::pack(1200, 1500);
    tune::TuneOptions options{};
    options.tuned[eval::P_NVAL] = true;
    options.max_passes = 5;
    options.stop_on_held = true;
    tune::Scorer s;
    int hook_calls = 0;
    tune::TuneProgress p = tune_counting(s, train, held, options, &hook_calls);
    EXPECT_EQ(p.passes, 0);
    EXPECT_EQ(p.train_error, p.train_before);
    EXPECT_EQ(p.held_error, p.held_before);
    EXPECT_EQ(hook_calls, 1) << "the file is written with the restored weights";
    EXPECT_EQ(eval::mg_of(eval::params[eval::P_NVAL]), 1200);
    EXPECT_EQ(eval::eg_of(eval::params[eval::P_NVAL]), 1500);
}

} // namespace
