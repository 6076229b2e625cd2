// The win/draw/loss figures of the info lines: they sum to 1000 and move the
// right way with the score at every material, the curves bend at the middle
// material, the model is symmetric about its shift (and the same seen from
// either side without one), the 43 weights' figures are those they always
// were, mates and table outcomes are certainties, and the scores of each
// evaluation are read with its own constants.
#include <gtest/gtest.h>

#include <string>

#include "board/position.h"
#include "search/noderules.h"
#include "search/tablebase.h"
#include "search/wdl.h"
#include "support/engine.h"

namespace {

class WdlTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test_support::init_engine(); }
};

std::string text(const search::Wdl& w) {
    return std::to_string(w.win) + " " + std::to_string(w.draw) + " " + std::to_string(w.loss);
}

// Every score from one mate to the other at every material: exact sums,
// figures within 0..1000, the win never falling and the loss never rising.
template <class Figures> void expect_sound(Figures figures, const char* name) {
    const int materials[] = {0, 1, 5, 13, 26, 39, 50, 64, 77, 78, 79, 103};
    for (int material : materials) {
        search::Wdl last{};
        for (int score = -search::MATE_SCORE; score <= search::MATE_SCORE; ++score) {
            search::Wdl w = figures(score, material);
            ASSERT_EQ(w.win + w.draw + w.loss, 1000) << name << " " << material << " " << score;
            ASSERT_TRUE(w.win >= 0 && w.draw >= 0 && w.loss >= 0)
                << name << " " << material << " " << score << ": " << text(w);
            if (score > -search::MATE_SCORE) {
                ASSERT_GE(w.win, last.win) << name << " " << material << " " << score;
                ASSERT_LE(w.loss, last.loss) << name << " " << material << " " << score;
            }
            last = w;
        }
        EXPECT_EQ(text(last), "1000 0 0") << name << " " << material;
    }
}

TEST_F(WdlTest, FiguresSumTo1000AndFollowTheScore) {
    // What the lines show: the fitted model, and the certainties beyond the
    // table bound.
    for (bool network : {false, true})
        expect_sound([&](int s, int m) { return search::wdl_of_report(s, m, false, network); },
                     network ? "the network's lines" : "the 43 weights' lines");
    // Constants a fit could give: the bounds must keep the figures sound. An
    // offset of 0 leaves no draw at all, a negative one is held at 0, a
    // steepness below the bound is held there, the curves may cross over the
    // material range, a bend may take them below the bounds at the middle,
    // and a shift of either sign moves the even score off 0.
    const search::WdlModel odd[] = {
        {.offset = {0, 0}, .scale = {100, 100}},
        {.offset = {-50, 300}, .scale = {0.2, 400}},
        {.offset = {400, -80}, .scale = {-10, 30}},
        {.offset = {5000, 5000}, .scale = {3, 3}},
        {.offset = {0, 0}, .scale = {100, 100}, .shift = -35.5},
        {.offset = {300, 80},
         .scale = {120, 150},
         .offset_bend = -400,
         .scale_bend = -200,
         .shift = 60},
        {.offset = {50, 50},
         .scale = {2, 2},
         .offset_bend = 300,
         .scale_bend = 500,
         .shift = -2000},
    };
    for (const auto& model : odd)
        expect_sound([&](int s, int m) { return search::wdl_of_score(model, s, m); }, "a model");
}

TEST_F(WdlTest, TheCurvesBendAtTheMiddleMaterial) {
    const search::WdlModel model = {.offset = {300, 80},
                                    .scale = {120, 150},
                                    .offset_bend = -130,
                                    .scale_bend = -50,
                                    .shift = -13};
    // The bends count in full at 39, a third at 13 and 65, not at the ends
    // nor beyond the full material; the shift is the same everywhere.
    const struct {
        int material;
        double offset, scale;
    } cases[] = {{0, 300, 120}, {13, 220, 325 / 3.0}, {39, 60, 85}, {65, 220 / 3.0, 385 / 3.0},
                 {78, 80, 150}, {103, 80, 150}};
    for (const auto& c : cases) {
        const search::WdlCurve curve = search::wdl_curve(model, c.material);
        EXPECT_NEAR(curve.offset, c.offset, 1e-9) << c.material;
        EXPECT_NEAR(curve.scale, c.scale, 1e-9) << c.material;
        EXPECT_EQ(curve.shift, -13) << c.material;
    }
}

TEST_F(WdlTest, TheModelIsSymmetricAboutItsShift) {
    const search::WdlModel straight = {.offset = {220, 60}, .scale = {70, 180}};
    search::WdlModel shifted = straight;
    shifted.shift = -40;
    const search::WdlModel* unshifted[] = {&search::wdl_weights_model, &straight};
    for (int material : {0, 20, 39, 78}) {
        for (int d : {0, 1, 37, 150, 420, 2000}) {
            // Without a shift, the same seen from either side.
            for (const search::WdlModel* model : unshifted) {
                search::Wdl us = search::wdl_of_score(*model, d, material);
                search::Wdl them = search::wdl_of_score(*model, -d, material);
                EXPECT_EQ(us.win, them.loss) << material << " " << d;
                EXPECT_EQ(us.draw, them.draw) << material << " " << d;
            }
            // A shift moves the figures along the score: those of s are the
            // unshifted model's of s - 40, and they mirror about s = 40.
            for (int s : {40 + d, 40 - d})
                EXPECT_EQ(text(search::wdl_of_score(shifted, s, material)),
                          text(search::wdl_of_score(straight, s - 40, material)))
                    << material << " " << s;
            search::Wdl above = search::wdl_of_score(shifted, 40 + d, material);
            search::Wdl below = search::wdl_of_score(shifted, 40 - d, material);
            EXPECT_EQ(above.win, below.loss) << material << " " << d;
            EXPECT_EQ(above.draw, below.draw) << material << " " << d;
            // The network's shift is no whole number of centipawns: its
            // chances mirror about it all the same.
            const search::WdlCurve curve = search::wdl_curve(search::wdl_network_model, material);
            const double even = -curve.shift;
            EXPECT_NEAR(search::wdl_chances(curve, even + d).win,
                        search::wdl_chances(curve, even - d).loss, 1e-12)
                << material << " " << d;
        }
    }
    // An even score is no certainty.
    for (const search::WdlModel* model : {&search::wdl_weights_model, &search::wdl_network_model}) {
        search::Wdl even = search::wdl_of_score(*model, 0, 40);
        EXPECT_TRUE(even.win > 0 && even.win < 1000 && even.loss > 0 && even.loss < 1000)
            << text(even);
    }
}

TEST_F(WdlTest, TheWeightsFiguresAreThoseTheyAlwaysWere) {
    // The 43 weights' table has neither bend nor shift: its lines show the
    // figures they showed before the model had either.
    const struct {
        int score, material;
        const char* wdl;
    } cases[] = {{0, 78, "439 122 439"},  {30, 78, "477 122 401"}, {-30, 78, "401 122 477"},
                 {0, 0, "86 828 86"},     {150, 0, "527 465 8"},   {-400, 20, "4 45 951"},
                 {90, 40, "492 316 192"}, {700, 60, "980 11 9"}};
    for (const auto& c : cases)
        EXPECT_EQ(text(search::wdl_of_report(c.score, c.material, false, false)), c.wdl)
            << c.score << " " << c.material;
}

TEST_F(WdlTest, MatesAndTableOutcomesAreCertain) {
    using search::MATE_SCORE;
    using search::TABLE_WIN;
    const struct {
        int score;
        bool table_outcome;
        const char* wdl;
    } cases[] = {
        {MATE_SCORE - 1, false, "1000 0 0"},   // mate in 1
        {MATE_SCORE - 199, false, "1000 0 0"}, // the longest mate shown as one
        {-MATE_SCORE + 2, false, "0 0 1000"},  // mated in 1
        {TABLE_WIN - 3, false, "1000 0 0"},    // a table win found below the root
        {-TABLE_WIN + 12, false, "0 0 1000"},  // a table loss found below the root
        {search::DECIDED_SCORE + 1, false, "1000 0 0"},
        {-search::DECIDED_SCORE - 1, false, "0 0 1000"},
        {TABLE_WIN, true, "1000 0 0"}, // the root's own table outcomes
        {0, true, "0 1000 0"},
        {-TABLE_WIN, true, "0 0 1000"},
        {MATE_SCORE - 5, true, "1000 0 0"}, // a mate proved in a table root
    };
    for (bool network : {false, true})
        for (const auto& c : cases)
            EXPECT_EQ(text(search::wdl_of_report(c.score, 20, c.table_outcome, network)), c.wdl)
                << c.score << " " << c.table_outcome << " " << network;
}

TEST_F(WdlTest, EachEvaluationsScoresTakeItsOwnModel) {
    // The two evaluations' constants differ: the same score reads otherwise
    // under each (an even score too, whose draw is the offset's alone).
    const struct { int score, material; } cases[] = {{0, 20}, {250, 60}, {-90, 78}, {400, 10}};
    for (const auto& c : cases) {
        const std::string weights = text(search::wdl_of_report(c.score, c.material, false, false));
        const std::string network = text(search::wdl_of_report(c.score, c.material, false, true));
        EXPECT_EQ(weights,
                  text(search::wdl_of_score(search::wdl_weights_model, c.score, c.material)));
        EXPECT_EQ(network,
                  text(search::wdl_of_score(search::wdl_network_model, c.score, c.material)));
        EXPECT_NE(weights, network) << c.score << " " << c.material;
    }
}

TEST_F(WdlTest, MaterialCountsBothSides) {
    const struct {
        const char* fen;
        int material;
    } cases[] = {
        {"", 78},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
        {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", 1},
        {"r3k3/1n6/8/8/8/8/8/2B1KQ2 w - - 0 1", 20},
        // Promoted queens count as queens: beyond the start's material.
        {"QQQQk3/8/8/8/8/8/PPPPPPP1/RNBQKBNR w KQ - 0 1", 36 + 7 + 31},
    };
    for (const auto& c : cases) {
        board::Position p;
        ASSERT_EQ(board::read_fen(p, c.fen), nullptr) << c.fen;
        EXPECT_EQ(search::wdl_material(p), c.material) << c.fen;
    }
}

} // namespace
