// The win/draw/loss figures of the info lines: they sum to 1000 and move the
// right way with the score at every material, the model is the same seen
// from either side, mates and table outcomes are certainties, and the scores
// of each evaluation are read with its own constants.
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
    // steepness below the bound is held there, and the curves may cross over
    // the material range.
    const search::WdlModel odd[] = {
        {.offset = {0, 0}, .scale = {100, 100}},
        {.offset = {-50, 300}, .scale = {0.2, 400}},
        {.offset = {400, -80}, .scale = {-10, 30}},
        {.offset = {5000, 5000}, .scale = {3, 3}},
    };
    for (const auto& model : odd)
        expect_sound([&](int s, int m) { return search::wdl_of_score(model, s, m); }, "a model");
}

TEST_F(WdlTest, TheModelIsTheSameFromEitherSide) {
    for (const search::WdlModel* model : {&search::wdl_weights_model, &search::wdl_network_model}) {
        for (int material : {0, 20, 78})
            for (int score : {0, 1, 37, 150, 420, 2000}) {
                search::Wdl us = search::wdl_of_score(*model, score, material);
                search::Wdl them = search::wdl_of_score(*model, -score, material);
                EXPECT_EQ(us.win, them.loss) << material << " " << score;
                EXPECT_EQ(us.draw, them.draw) << material << " " << score;
            }
        // An even score is no certainty.
        search::Wdl even = search::wdl_of_score(*model, 0, 40);
        EXPECT_TRUE(even.win > 0 && even.win < 1000 && even.win == even.loss) << text(even);
    }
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
