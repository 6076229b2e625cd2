// Limited strength: the rating's plan weakens steadily from the top of the
// range to its bottom, and the draw among lines plays the best line most
// often, never a line far below it, and follows the weights it states.
#include <gtest/gtest.h>

#include "search/strength.h"

namespace {

TEST(StrengthPlan, WeakensSteadilyDownTheRangeAndClampsOutsideIt) {
    search::StrengthPlan last = search::strength_plan(search::MIN_STRENGTH_ELO);
    for (int elo = search::MIN_STRENGTH_ELO + 10; elo <= search::MAX_STRENGTH_ELO; elo += 10) {
        search::StrengthPlan p = search::strength_plan(elo);
        EXPECT_GE(p.nodes, last.nodes) << elo;
        EXPECT_LE(p.spread, last.spread) << elo;
        EXPECT_LE(p.lines, last.lines) << elo;
        EXPECT_TRUE(p.lines >= 1 && p.lines <= search::MAX_WEAK_LINES) << elo;
        last = p;
    }
    EXPECT_GT(last.nodes, search::strength_plan(search::MIN_STRENGTH_ELO).nodes * 100);
    EXPECT_EQ(search::strength_plan(0).nodes,
              search::strength_plan(search::MIN_STRENGTH_ELO).nodes);
    EXPECT_EQ(search::strength_plan(9999).nodes,
              search::strength_plan(search::MAX_STRENGTH_ELO).nodes);
}

// How often each line is played over an even grid of draws.
void shares(const int* scores, int count, int spread, double* out) {
    constexpr int draws = 100000;
    for (int i = 0; i < count; ++i) out[i] = 0;
    for (int k = 0; k < draws; ++k)
        out[search::pick_weak_line(scores, count, spread, (k + 0.5) / draws)] += 1.0 / draws;
}

TEST(PickWeakLine, FollowsTheWeightsOfTheScores) {
    struct Case {
        int scores[4];
        int count, spread;
        double expected[4];
    };
    // A line s below the best weighs exp(-s / spread).
    const Case cases[] = {
        {{50, 50, 50, 50}, 4, 40, {0.25, 0.25, 0.25, 0.25}},
        {{100, 60, 20, -20}, 4, 40, {0.6439, 0.2369, 0.0871, 0.0321}},
        {{30, -470, -900, -30000}, 4, 100, {0.9933, 0.0067, 0.0001, 0.0}},
        {{30000, 20, 10, 0}, 4, 150, {1.0, 0.0, 0.0, 0.0}}, // a mate is kept
        {{100, 60, 20, -20}, 4, 0, {1.0, 0.0, 0.0, 0.0}},   // no spread: the best
        {{100, 0, 0, 0}, 1, 500, {1.0, 0.0, 0.0, 0.0}},     // one line
    };
    for (const Case& c : cases) {
        double got[4];
        shares(c.scores, c.count, c.spread, got);
        for (int i = 0; i < c.count; ++i)
            EXPECT_NEAR(got[i], c.expected[i], 0.001) << c.scores[1] << " spread " << c.spread;
    }
    // The ends of the draw's interval.
    const int scores[3] = {10, 0, -10};
    EXPECT_EQ(search::pick_weak_line(scores, 3, 50, 0.0), 0);
    EXPECT_EQ(search::pick_weak_line(scores, 3, 50, 0.9999999), 2);
}

} // namespace
