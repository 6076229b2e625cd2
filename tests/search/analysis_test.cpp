// What analysis asks of a search beyond a best move: a restricted root, and
// the depth and table figures of its info lines.
#include <set>

#include "search_fixture.h"

namespace {

using namespace search_test;

class AnalysisTest : public SearchTest {};

TEST_F(AnalysisTest, SearchMovesRestrictTheRootAndTheAnswer) {
    Game g;
    ASSERT_TRUE(set_up(g, ""));
    // The order is deliberately not the root's own, in which a2a3 comes first. The stopped search
    // at the end can thus tell the root's order from the order of this list.
    const char* listed[] = {"h2h3", "a2a3"};
    search::SearchLimits l = to_depth(6);
    for (const char* text : listed) {
        board::Position next;
        ASSERT_TRUE(gen::text_to_move(g.root(), next, text));
        // The position after the move keeps its code in last, which spares the test from building
        // the code itself.
        l.searchmoves[l.searchmoves_count++] = next.last;
    }
    std::string out = think_output(g.root(), l);
    std::vector<std::string> info = info_lines(out);
    ASSERT_FALSE(info.empty()) << out;
    for (const std::string& line : info) {
        std::string pv = info_field(line, "pv");
        // rfind with position 0 is a test for a prefix. The space after the move also demands a
        // second move in the line, while the bestmove check below allows an answer that stands
        // alone.
        EXPECT_TRUE(pv.rfind("h2h3 ", 0) == 0 || pv.rfind("a2a3 ", 0) == 0) << line;
    }
    std::string answer = last_line(out);
    EXPECT_TRUE(answer.rfind("bestmove h2h3", 0) == 0 || answer.rfind("bestmove a2a3", 0) == 0)
        << out;

    // Stopped before its first iteration, the search still answers a listed
    // move: the first of them in the root's order.
    fresh_state();
    // The move list and the depth stay in force; only the node limit is new.
    l.nodes = 1;
    EXPECT_EQ(last_line(think_output(g.root(), l)), "bestmove a2a3");
}

TEST_F(AnalysisTest, InfoLinesCarrySelectiveDepthAndTableFill) {
    Game g;
    ASSERT_TRUE(set_up(g, "", "e2e4 e7e5 g1f3 b8c6"));
    std::vector<std::string> info = info_lines(think_output(g.root(), to_depth(7)));
    ASSERT_FALSE(info.empty());
    int last_fill = 0;
    for (const std::string& line : info) {
        int depth = std::stoi(info_field(line, "depth"));
        int seldepth = std::stoi(info_field(line, "seldepth"));
        int fill = std::stoi(info_field(line, "hashfull"));
        // Extensions and quiescence can only reach deeper than the nominal depth, so the selective
        // depth must not fall below it.
        EXPECT_GE(seldepth, depth) << line;
        EXPECT_GE(fill, last_fill) << "a search only fills its table: " << line;
        EXPECT_LE(fill, 1000) << line;
        last_fill = fill;
    }
    // A figure stuck at 0 would pass each check in the loop, so the last one has to show some
    // fill.
    EXPECT_GT(last_fill, 0);
}

TEST_F(AnalysisTest, SeveralLinesBestFirstWithDistinctMoves) {
    const struct {
        const char* fen;
        int multipv;
        int lines; // per iteration: no more than the root has moves
    } cases[] = {
        {"", 3, 3},
        {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 4, 4},
        // Two legal moves (Kb1 and g5) for five lines.
        {"k7/8/8/8/6P1/8/7r/K7 w - - 0 1", 5, 2},
    };
    for (const auto& c : cases) {
        Game g;
        ASSERT_TRUE(set_up(g, c.fen));
        fresh_state();
        search::SearchLimits l = to_depth(6);
        l.multipv = c.multipv;
        std::string out = think_output(g.root(), l);
        std::vector<std::string> info = info_lines(out);
        // Each iteration must print a full block of lines. In the third case that is 2 and not 5,
        // so an odd total would mean a missing or surplus line.
        ASSERT_EQ(info.size() % c.lines, 0u) << out;
        ASSERT_FALSE(info.empty());
        for (size_t at = 0; at < info.size(); at += c.lines) {
            std::set<std::string> firsts;
            // Starts above any centipawn score, so the first line of a block passes.
            int last_score = 1 << 30;
            for (int k = 0; k < c.lines; k++) {
                const std::string& line = info[at + k];
                EXPECT_EQ(info_field(line, "multipv"), std::to_string(k + 1)) << line;
                EXPECT_EQ(info_field(line, "depth"), info_field(info[at], "depth")) << line;
                std::string pv = info_field(line, "pv");
                firsts.insert(pv.substr(0, pv.find(' ')));
                std::string score = info_field(line, "score");
                // The scores are compared as centipawns, so a case whose lines reach a mate score
                // would stop here.
                ASSERT_EQ(score.rfind("cp ", 0), 0u) << line;
                int cp = std::stoi(score.substr(3));
                EXPECT_LE(cp, last_score) << "best first: " << line;
                last_score = cp;
            }
            // The set drops repeats, so two lines that begin with the same move leave it too
            // small.
            EXPECT_EQ(firsts.size(), size_t(c.lines)) << "distinct first moves\n" << out;
        }
        // The answer is the first line's move.
        std::string first = info_field(info[info.size() - c.lines], "pv");
        EXPECT_EQ(last_line(out).rfind("bestmove " + first.substr(0, first.find(' ')), 0), 0u)
            << out;
    }
}

} // namespace
