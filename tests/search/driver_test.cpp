// The iterative-deepening driver as the front end sees it: its info lines, the
// mate and stalemate answers, the stop rules and the bestmove it gives.
#include <cstdlib>
#include <unistd.h>

#include "board/attacks.h"
#include "gen/movetext.h"
#include "search/noderules.h"
#include "search/root_rules.h"
#include "search_fixture.h"

namespace {

using namespace search_test;

// Is text a legal move of p?
bool is_legal(const board::Position& p, const std::string& text) {
    board::Position next;
    if (!gen::text_to_move(p, next, text.c_str())) return false;
    return !board::in_check(next, p.ctm & 1);
}

TEST(ScoreText, CentipawnsAndMateDistances) {
    struct Case {
        int score;
        const char* text;
    };
    const Case cases[] = {
        {31999, "mate 1"},      {31997, "mate 2"},   {31998, "mate 2"},     {-32000, "mate -1"},
        {4 - 32000, "mate -2"}, {31801, "mate 100"}, {-31801, "mate -100"}, {31800, "cp 31800"},
        {-31800, "cp -31800"},  {0, "cp 0"},         {-57, "cp -57"},
    };
    for (const Case& c : cases) {
        char out[16];
        search::score_text(c.score, out);
        EXPECT_STREQ(out, c.text) << c.score;
    }
}

class DriverTest : public SearchTest {};

TEST_F(DriverTest, DepthThreePrintsThreeLinesThenTheirBestMove) {
    Game g;
    ASSERT_TRUE(set_up(g, ""));
    std::string out = search_output(g.root(), 3);
    std::vector<std::string> lines = lines_of(out);
    ASSERT_EQ(lines.size(), 4u) << out;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(info_field(lines[i], "depth"), std::to_string(i + 1));
        // Below a millisecond the rate is taken over one millisecond.
        if (info_field(lines[i], "time") == "0") {
            EXPECT_EQ(std::stoull(info_field(lines[i], "nps")),
                      std::stoull(info_field(lines[i], "nodes")) * 1000);
        }
    }
    std::string pv = info_field(lines[2], "pv");
    std::string first = pv.substr(0, pv.find(' '));
    std::string second =
        pv.substr(first.size() + 1, pv.find(' ', first.size() + 1) - first.size() - 1);
    EXPECT_EQ(lines[3], "bestmove " + first + " ponder " + second);
    EXPECT_TRUE(is_legal(g.root(), first));
}

TEST_F(DriverTest, MatedAndStalematedRoots) {
    struct Case {
        const char* fen;
        const char* score;
        size_t lines; // a mate ends the iterations at once, a stalemate does not
    };
    const Case cases[] = {
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "mate -1", 1},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "cp 0", 3},
    };
    for (const Case& c : cases) {
        Game g;
        ASSERT_TRUE(set_up(g, c.fen));
        std::string out = search_output(g.root(), 3);
        std::vector<std::string> info = info_lines(out);
        ASSERT_EQ(info.size(), c.lines) << out;
        for (const std::string& l : info) {
            EXPECT_EQ(info_field(l, "score"), c.score) << l;
            EXPECT_EQ(info_field(l, "pv"), "") << l;
        }
        EXPECT_EQ(last_line(out), "bestmove 0000") << c.fen;
    }
}

TEST_F(DriverTest, ForcedMatesAreFoundWithTheirDistance) {
    struct Case {
        const char* fen;
        const char* score;
        const char* first_move;
    };
    const Case cases[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "mate 1", "d1d8"},
        {"r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 0 1", "mate 1", "f3f7"},
        {"7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", "mate 2", "b1b7"},
        {"8/8/7k/R7/8/8/8/1R4K1 w - - 0 1", "mate 3", "b1b6"},
    };
    for (const Case& c : cases) {
        Game g;
        ASSERT_TRUE(set_up(g, c.fen));
        std::string out = search_output(g.root(), 8);
        std::vector<std::string> info = info_lines(out);
        ASSERT_FALSE(info.empty()) << c.fen;
        EXPECT_EQ(info_field(info.back(), "score"), c.score) << out;
        EXPECT_EQ(info_field(info.back(), "pv").rfind(c.first_move, 0), 0u) << out;
        // The mate ends the iterations well before the limit.
        EXPECT_LT(std::stoi(info_field(info.back(), "depth")), 8) << out;
        EXPECT_EQ(last_line(out).rfind(std::string("bestmove ") + c.first_move, 0), 0u);
    }
}

TEST_F(DriverTest, MateEndsTheSearchAlsoWhilePondering) {
    Game g;
    ASSERT_TRUE(set_up(g, "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"));
    search::signals.pondering = 1;
    std::string out = search_output(g.root(), 20);
    EXPECT_EQ(info_lines(out).size(), 1u) << out;
    EXPECT_EQ(last_line(out), "bestmove d1d8");
}

TEST_F(DriverTest, StoppedBeforeTheFirstIterationAnswersTheFirstLegalMove) {
    struct Case {
        const char* fen;
        uint64_t node_cap; // 1: before the root list exists; 10: while it is searched
        const char* answer;
    };
    const Case cases[] = {
        {"", 1, "bestmove a2a3"},
        {"", 10, "bestmove a2a3"},
        // In check: the pawn pushes come first but only the king's moves are legal.
        {"4r1k1/8/8/8/8/8/3P1P2/4K3 w - - 0 1", 1, "bestmove e1d1"},
    };
    for (const Case& c : cases) {
        Game g;
        ASSERT_TRUE(set_up(g, c.fen));
        fresh_state();
        node_cap = c.node_cap;
        std::string out = search_output(g.root(), 10);
        node_cap = 0;
        EXPECT_EQ(out, std::string(c.answer) + "\n") << c.fen << " cap " << c.node_cap;
    }
}

TEST_F(DriverTest, HardLimitStillAnswersALegalMove) {
    Game g;
    ASSERT_TRUE(set_up(g, "", "e2e4 c7c5 g1f3 d7d6"));
    // A budget far below one poll interval: the first clock check aborts.
    std::string out = search_output(g.root(), 99, 0.00001);
    std::string answer = last_line(out);
    ASSERT_EQ(answer.rfind("bestmove ", 0), 0u) << out;
    std::string move = answer.substr(9, answer.find(' ', 9) - 9);
    EXPECT_TRUE(is_legal(g.root(), move)) << answer;
}

// When the root prints a new best move and the iteration is then cut short, the
// answer is that move, and the ponder move of the previous line (which answers
// another move) is dropped.
TEST_F(DriverTest, InterruptedIterationDropsThePonderMoveOfAnotherLine) {
    Game g;
    ASSERT_TRUE(set_up(g, "", "d2d4 g8f6 c2c4 e7e6 g1f3"));
    std::vector<std::string> lines = info_lines(search_output(g.root(), 8));

    // The first line printed by the root (depth 5 on) whose first move differs
    // from the best move of the last completed iteration, and that more nodes
    // follow within its iteration, so that a node cap right after it cuts the
    // iteration short.
    std::string completed_best, changed_first;
    uint64_t changed_nodes = 0;
    for (size_t i = 0; i + 1 < lines.size() && changed_first.empty(); i++) {
        const std::string& l = lines[i];
        std::string pv = info_field(l, "pv");
        std::string first = pv.substr(0, pv.find(' '));
        uint64_t nodes = std::stoull(info_field(l, "nodes"));
        const std::string& next = lines[i + 1];
        bool more_follow = info_field(next, "depth") == info_field(l, "depth") &&
                           std::stoull(info_field(next, "nodes")) > nodes;
        if (std::stoi(info_field(l, "depth")) >= 5 && !completed_best.empty() &&
            first != completed_best && more_follow) {
            changed_first = first;
            changed_nodes = nodes;
        } else {
            completed_best = first;
        }
    }
    ASSERT_FALSE(changed_first.empty()) << "the fixture needs a change of best move";

    fresh_state();
    node_cap = changed_nodes + 1;
    std::string out = search_output(g.root(), 8);
    node_cap = 0;
    EXPECT_EQ(last_line(out), "bestmove " + changed_first) << out;
}

TEST_F(DriverTest, EvaluationsBeyondTheMateScoresStillGiveALegalMove) {
    // A side-to-move bonus of 100,000 centipawns puts every evaluation beyond the
    // mate scores.
    char path[] = "/tmp/orlo_search_weightsXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char text[] = "hmb 1000000 1000000\n";
    ASSERT_EQ(write(fd, text, sizeof text - 1), ssize_t(sizeof text - 1));
    close(fd);
    eval::load_personality(path);
    unlink(path);
    Game g;
    ASSERT_TRUE(set_up(g, "", "e2e4"));
    std::string out = search_output(g.root(), 3);
    eval::set_default_params();
    eval::build_eval_tables();

    std::vector<std::string> info = info_lines(out);
    ASSERT_EQ(info.size(), 3u) << out; // no false mate ends the iterations early
    for (const std::string& l : info) EXPECT_EQ(info_field(l, "score").rfind("cp ", 0), 0u) << l;
    std::string answer = last_line(out);
    ASSERT_EQ(answer.rfind("bestmove ", 0), 0u);
    EXPECT_TRUE(is_legal(g.root(), answer.substr(9, answer.find(' ', 9) - 9))) << answer;
}

TEST_F(DriverTest, SingleLegalMoveIsTheEasyMove) {
    Game g;
    ASSERT_TRUE(set_up(g, "k7/8/8/8/8/8/1q6/K7 w - - 0 1"));
    search_output(g.root(), 1);
    ASSERT_EQ(worker().root_count, 1);
    EXPECT_EQ(worker().easy_move, board::make_code(0, 9));

    ASSERT_TRUE(set_up(g, ""));
    fresh_state();
    search_output(g.root(), 1);
    EXPECT_EQ(worker().easy_move, 0);
}

TEST_F(DriverTest, RootMoveRepeatingTheGameScoresADraw) {
    // Black is a queen and a rook up; only the knight's return to f3, which
    // repeats the position after White's first move, saves White.
    Game g;
    ASSERT_TRUE(set_up(g, "7k/8/8/8/8/2q5/r7/6NK w - - 0 1", "g1f3 h8g8 f3g1 g8h8"));
    std::string out = search_output(g.root(), 3);
    std::vector<std::string> info = info_lines(out);
    ASSERT_EQ(info.size(), 3u);
    EXPECT_EQ(info_field(info.back(), "score"), "cp 0") << out;
    EXPECT_EQ(info_field(info.back(), "pv"), "g1f3 ") << out;
}

TEST_F(DriverTest, RepetitionWalkCountsTheSetUpPositionAndStopsAtTheClock) {
    // Knight out and back, king out and back: the last move recreates the set-up
    // placement, which is a position of the game like any other.
    Game g;
    ASSERT_TRUE(set_up(g, "7k/8/8/8/8/2q5/r7/5N1K w - - 0 1", "f1g3 h8g8 g3f1 g8h8"));
    EXPECT_EQ(g.root().key, g.rec[0].key);
    EXPECT_EQ(search::is_repetition(g.root()), 1);
    board::Position again;
    ASSERT_TRUE(gen::text_to_move(g.root(), again, "f1g3"));
    EXPECT_EQ(again.key, g.rec[1].key);
    EXPECT_EQ(search::is_repetition(again), 1);
    // Nothing before the last capture or pawn move can repeat: the walk ends
    // there (a clock set to 0 hides the earlier records).
    g.root().halfmove = 0;
    EXPECT_EQ(search::is_repetition(g.root()), 0);
}

// A repetition is the same position by the rules, castling rights included,
// whatever the records' keys make of how the kings and rooks got there.
TEST_F(DriverTest, RepetitionIsTheSamePositionByTheRulesCastlingRightsIncluded) {
    const char* const corners = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    struct Case {
        const char* fen;
        const char* moves;
        int rules;      // occurrences of the last position by the rules
        int record_key; // ... by the records' keys, as the classic search counts
    };
    const Case cases[] = {
        // The a-rooks went and came back with their kings at home: the
        // queen-side rights are gone, so this is a new position.
        {corners, "a1b1 a8b8 b1a1 b8a8", 1, 2},
        // The kings' walk took every right; the a-rooks' later trip comes back
        // to the position after it, a repetition (the records' terms changed
        // when the rooks first left their corners).
        {corners, "e1f1 e8f8 f1e1 f8e8 a1b1 a8b8 b1a1 b8a8", 2, 1},
        // The kings' walk took every right, so the set-up position does not
        // come back, though no wing's term marks it while the rooks stand.
        {corners, "e1d1 e8d8 d1e1 d8e8 e1d1 e8d8 d1e1 d8e8", 2, 3},
        // Nothing touched a king or a corner: a plain threefold.
        {"", "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", 3, 3},
    };
    for (const Case& c : cases) {
        Game g;
        ASSERT_TRUE(set_up(g, c.fen, c.moves)) << c.moves;
        EXPECT_EQ(search::occurrences(g.root(), 3), c.rules) << c.moves;
        EXPECT_EQ(search::occurrences(g.root(), 3, search::SameBy::record_key), c.record_key)
            << c.moves;
    }
}

} // namespace
