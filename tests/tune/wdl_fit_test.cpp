// The win/draw/loss fit: it recovers the constants of a known model from
// outcomes drawn from it (bends and shift too, and the shift from the
// outcomes of two scores), the calibration table groups and measures as it
// says, and a sample becomes a point of its side to move's view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "search/wdl.h"
#include "support/engine.h"
#include "tune/data.h"
#include "tune/wdl_fit.h"

namespace {

class WdlFitTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test_support::init_engine(); }
};

// Uniform in [0, 1) from the generator's bits alone (the library's
// distributions may differ between library versions; the seed should not).
double uniform(std::mt19937_64& rng) {
    return double(rng() >> 11) * 0x1.0p-53;
}

std::vector<tune::WdlPoint> draw_points(const search::WdlModel& truth, size_t n, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<tune::WdlPoint> points(n);
    for (auto& p : points) {
        p.material = int(rng() % 79);
        p.score = int(rng() % 1601) - 800;
        const search::WdlChances c =
            search::wdl_chances(search::wdl_curve(truth, p.material), p.score);
        const double u = uniform(rng);
        p.outcome = u < c.win            ? tune::WDL_WIN
                    : u < c.win + c.loss ? tune::WDL_LOSS
                                         : tune::WDL_DRAW;
    }
    return points;
}

TEST_F(WdlFitTest, RecoversTheConstantsOfAKnownModel) {
    const search::WdlModel truths[] = {
        // Unlike either curve's start: a narrow endgame curve with a wide
        // offset, a wide middle-game curve with a small one; straight, unshifted.
        {.offset = {220, 60}, .scale = {70, 180}},
        // Bent below the line at the middle and shifted against the side to
        // move, as the network's games are.
        {.offset = {320, 80},
         .scale = {120, 150},
         .offset_bend = -130,
         .scale_bend = -50,
         .shift = -25},
    };
    const search::WdlModel start = {.offset = {100, 100}, .scale = {100, 100}};
    for (const search::WdlModel& truth : truths) {
        std::vector<tune::WdlPoint> points = draw_points(truth, 200000, 24);
        tune::WdlFitResult fit = tune::fit_wdl(points.data(), points.size(), start);
        EXPECT_TRUE(fit.converged);
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(fit.model.offset[i], truth.offset[i], 0.05 * truth.offset[i] + 3) << i;
            EXPECT_NEAR(fit.model.scale[i], truth.scale[i], 0.05 * truth.scale[i]) << i;
        }
        EXPECT_NEAR(fit.model.offset_bend, truth.offset_bend, 10);
        EXPECT_NEAR(fit.model.scale_bend, truth.scale_bend, 10);
        EXPECT_NEAR(fit.model.shift, truth.shift, 2);
        // The maximum of the likelihood: no worse than the truth on its own
        // data, and the loss it reports is the loss of its constants.
        EXPECT_LE(fit.loss, tune::wdl_log_loss(truth, points.data(), points.size()));
        EXPECT_DOUBLE_EQ(fit.loss, tune::wdl_log_loss(fit.model, points.data(), points.size()));
        EXPECT_LT(fit.loss, tune::wdl_frequency_loss(points.data(), points.size(), points.data(),
                                                     points.size()));
    }
}

TEST_F(WdlFitTest, FindsTheShiftOfAFewPositions) {
    // Two scores at one material, the side to move's results shifted 50 cp
    // against it: at +50 it wins as often as it loses, at -50 it has the
    // chances it would have at -100 without the shift.  A fit that had the
    // shift's gradient wrong, or its sign, would miss.
    const search::WdlModel truth = {.offset = {150, 150}, .scale = {100, 100}, .shift = -50};
    std::vector<tune::WdlPoint> points;
    for (int score : {50, -50}) {
        const search::WdlChances c =
            search::wdl_chances(search::wdl_curve(truth, 30), double(score));
        // The expected counts of 1,000 positions, rounded.
        const int win = int(std::lround(1000 * c.win)), loss = int(std::lround(1000 * c.loss));
        for (int i = 0; i < 1000; ++i)
            points.push_back({score, 30,
                              i < win          ? tune::WDL_WIN
                              : i < win + loss ? tune::WDL_LOSS
                                               : tune::WDL_DRAW});
    }
    tune::WdlFitResult fit =
        tune::fit_wdl(points.data(), points.size(), {.offset = {100, 100}, .scale = {100, 100}});
    EXPECT_TRUE(fit.converged);
    const search::WdlCurve curve = search::wdl_curve(fit.model, 30);
    EXPECT_NEAR(curve.shift, -50, 1);
    EXPECT_NEAR(curve.offset, 150, 3);
    EXPECT_NEAR(curve.scale, 100, 3);
}

TEST_F(WdlFitTest, CalibrationGroupsByTenthsOfThePrediction) {
    // Per mille predictions at the edges of the groups: 99 is in the first,
    // 100 in the second, 1000 in the last with 900.
    const int predicted[] = {0, 99, 100, 150, 199, 500, 900, 1000, 950, 950};
    const bool happened[] = {false, true, false, false, true, true, true, true, true, false};
    tune::Calibration c = tune::calibrate(predicted, happened, std::size(predicted));
    const struct {
        int group;
        long count;
        double predicted, observed;
    } rows[] = {{0, 2, 4.95, 50}, {1, 3, 449 / 30.0, 100.0 / 3}, {5, 1, 50, 100}, {9, 4, 95, 75}};
    long total = 0;
    for (const auto& r : rows) {
        EXPECT_EQ(c.groups[r.group].count, r.count) << r.group;
        EXPECT_NEAR(c.groups[r.group].predicted, r.predicted, 1e-9) << r.group;
        EXPECT_NEAR(c.groups[r.group].observed, r.observed, 1e-9) << r.group;
        total += c.groups[r.group].count;
    }
    EXPECT_EQ(total, long(std::size(predicted))) << "no position in another group";

    // Groups under the size are not checked; the others within the tolerance.
    // Group 9 is off by 20 points, group 5 by 50, group 1 by 18.4.
    tune::CalibrationCheck big = tune::check_calibration(c, 4, 5.0);
    EXPECT_EQ(big.groups_checked, 1);
    EXPECT_FALSE(big.passed);
    EXPECT_NEAR(big.worst, 20, 1e-9);
    EXPECT_TRUE(tune::check_calibration(c, 4, 20.0).passed);
    tune::CalibrationCheck all = tune::check_calibration(c, 1, 45.0);
    EXPECT_EQ(all.groups_checked, 4);
    EXPECT_FALSE(all.passed) << "group 5 is 50 points off";
    tune::CalibrationCheck none = tune::check_calibration(c, 500, 5.0);
    EXPECT_EQ(none.groups_checked, 0);
    EXPECT_TRUE(none.passed);
}

TEST_F(WdlFitTest, PointsTakeTheSideToMovesView) {
    const struct {
        const char* line;
        int white_score;
        int score, outcome;
    } cases[] = {
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 [1.0]", 120, 120, tune::WDL_WIN},
        {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1 [1.0]", 120, -120, tune::WDL_LOSS},
        {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1 [0.0]", -30, 30, tune::WDL_WIN},
        {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1 [0.5]", 15, -15, tune::WDL_DRAW},
    };
    for (const auto& c : cases) {
        tune::Sample s{};
        ASSERT_EQ(tune::read_sample(c.line, s), nullptr) << c.line;
        tune::WdlPoint p = tune::wdl_point(s, c.white_score);
        EXPECT_EQ(p.score, c.score) << c.line;
        EXPECT_EQ(p.outcome, c.outcome) << c.line;
        EXPECT_EQ(p.material, 1) << c.line;
    }
}

} // namespace
