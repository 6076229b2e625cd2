// The game's rules inside the search: the fifty-move draw, repetitions in the
// principal line, and under-promotions as defences.
#include <algorithm>

#include "board/attacks.h"
#include "gen/movetext.h"
#include "search/classic/node.h"
#include "search/classic/zwsearch.h"
#include "search/noderules.h"
#include "search_fixture.h"

namespace {

using namespace search_test;

std::string last_score(const std::string& out) {
    std::vector<std::string> info = info_lines(out);
    return info.empty() ? "" : info_field(info.back(), "score");
}

class RulesTest : public SearchTest {};

TEST_F(RulesTest, FiftyMoveClockDrawsUnlessMateComesFirst) {
    const struct {
        const char* fen;
        const char* score;  // of the last iteration
        const char* answer; // "" when any move will do
        int line_moves;     // at most, in every line: it ends at the draw (0: not checked)
    } cases[] = {
        // Every queen move reaches the hundredth ply: a draw, not a mate in 7.
        {"k7/8/8/8/8/8/4Q3/4K3 w - - 99 120", "cp 0", "", 1},
        // Black's reply would reach it, whatever White does first.
        {"k7/8/8/8/8/8/4Q3/4K3 w - - 98 120", "cp 0", "", 2},
        // A mate on the hundredth ply is a mate.
        {"k7/8/1K6/8/8/8/8/6Q1 w - - 99 120", "mate 1", "g1g8", 1},
        // A capture starts the count again.
        {"k7/8/8/8/8/8/r3Q3/4K3 w - - 99 120", "", "e2a2", 0},
    };
    for (const auto& c : cases) {
        Game g;
        ASSERT_TRUE(set_up(g, c.fen)) << c.fen;
        fresh_state();
        std::string out = search_output(g.root(), 6);
        if (c.score[0]) {
            EXPECT_EQ(last_score(out), c.score) << c.fen << "\n" << out;
        }
        if (c.answer[0]) {
            EXPECT_EQ(last_line(out).substr(0, 9 + strlen(c.answer)),
                      std::string("bestmove ") + c.answer)
                << c.fen << "\n"
                << out;
        }
        // No line goes on past the move that ends the game.
        if (c.line_moves == 0) continue;
        for (const std::string& l : info_lines(out)) {
            std::string pv = info_field(l, "pv");
            EXPECT_LE(std::count(pv.begin(), pv.end(), ' '), c.line_moves) << c.fen << "\n" << l;
        }
    }
}

TEST_F(RulesTest, ClockNearTheLimitKeepsScoresOutOfTheTable) {
    Game g;
    ASSERT_TRUE(set_up(g, "k7/8/8/8/8/8/4Q3/4K3 w - - 89 1"));
    EXPECT_FALSE(search::clock_sensitive(g.root()));
    search::classic::store_bound(g.root(), 24, 500, 400, 1, 0);
    EXPECT_TRUE(search::tt_probe(search::tt, g.root().key).has_value());
    // From the ninetieth ply on a store is dropped, and what the table holds
    // (made under another clock) cuts nothing off.
    search::tt_clear(search::tt);
    g.root().halfmove = 90;
    EXPECT_TRUE(search::clock_sensitive(g.root()));
    search::classic::store_bound(g.root(), 24, 500, 400, 1, 0);
    EXPECT_FALSE(search::tt_probe(search::tt, g.root().key).has_value());
    search::tt_store(search::tt, g.root().key, 40, 700, search::BOUND_LOWER, 0);
    board::Move pv[64];
    int beta = 600;
    EXPECT_LT(search::classic::zw_search(worker(), g.root(), beta, 4, 1, pv, 0), 700)
        << "a lower bound of 700 from the table would have been returned";
}

TEST_F(RulesTest, UnderPromotionDefencesMakeTheMateLonger) {
    // Black mates in 4; the mate in 3 it would see without under-promotions is
    // met by e7e8n+.
    Game g;
    ASSERT_TRUE(set_up(g, "8/rpp1P1kp/6p1/p1P5/b1K5/q7/8/8 b - - 0 1"));
    std::string out = search_output(g.root(), 14);
    EXPECT_EQ(last_score(out), "mate 4") << out;
    EXPECT_NE(info_field(info_lines(out).back(), "pv").find("e7e8n"), std::string::npos) << out;
}

// Mates whose distances were proved by an and-or search written apart from
// the engine (every defence tried at every ply): the engine must report each
// exactly, within 14 iterations, with a line that ends in mate.
TEST_F(RulesTest, MateSuiteUpToMateInFour) {
    const struct {
        const char* fen;
        int mate;
    } suite[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 1},
        {"7k/8/5K2/8/8/8/8/6Q1 w - - 0 1", 1},
        {"8/8/8/8/8/1k6/2q5/K7 b - - 0 1", 1},
        {"8/8/8/8/k1K4Q/8/8/8 w - - 0 1", 2},
        {"8/8/8/8/1Q3K1k/8/8/8 w - - 0 1", 2},
        {"8/8/8/8/k7/2K5/7R/8 w - - 0 1", 2},
        {"8/8/R7/8/8/8/4K2k/8 w - - 0 1", 3},
        {"8/8/8/1Q6/8/4K2k/8/8 w - - 0 1", 3},
        {"8/6Q1/8/1p6/5K2/8/5k2/8 w - - 0 1", 3},
        {"8/1k1p4/4Q3/8/3K4/8/8/8 w - - 0 1", 4},
        {"8/Q7/8/3K4/8/8/1k6/8 w - - 0 1", 4},
        {"8/7k/Q7/8/7K/8/8/8 w - - 0 1", 4},
        {"8/rpp1P1kp/6p1/p1P5/b1K5/q7/8/8 b - - 0 1", 4},
    };
    for (const auto& c : suite) {
        Game g;
        ASSERT_TRUE(set_up(g, c.fen)) << c.fen;
        fresh_state();
        std::string out = search_output(g.root(), 14);
        ASSERT_EQ(last_score(out), "mate " + std::to_string(c.mate)) << c.fen << "\n" << out;
        // The line plays out to a position without a legal move, in check.
        std::string pv = info_field(info_lines(out).back(), "pv");
        board::Position line[16];
        line[0] = g.root();
        int n = 0;
        for (size_t at = 0; at < pv.size() && n < 15;) {
            size_t end = pv.find(' ', at);
            std::string move = pv.substr(at, end - at);
            ASSERT_TRUE(gen::text_to_move(line[n], line[n + 1], move.c_str()))
                << c.fen << " " << pv;
            ++n;
            at = end + 1;
        }
        EXPECT_EQ(n, 2 * c.mate - 1) << c.fen << " " << pv;
        EXPECT_TRUE(line[n].incheck && !search::has_legal_move(line[n])) << c.fen << " " << pv;
    }
}

} // namespace
