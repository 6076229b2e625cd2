// The endgame tables: opening them, the root moves they keep, the WDL bound the
// search takes, and a search with and without them.  The tables are the small
// 3- and 4-man files under tests/data/syzygy; the expected outcomes were taken
// from an independent prober.
#include <algorithm>

#include "search/noderules.h"
#include "search/tablebase.h"
#include "search/threads.h"
#include "search_fixture.h"

namespace {

using namespace search_test;

const std::string data_dir = std::string(ORLO_SOURCE_DIR) + "/tests/data/syzygy";

class TablebaseTest : public SearchTest {
  protected:
    void SetUp() override {
        SearchTest::SetUp();
        search::tables = search::TableSettings{};
        ASSERT_EQ(search::open_tables(data_dir.c_str()).largest, 4);
    }
    void TearDown() override {
        search::open_tables("");
        search::tables = search::TableSettings{};
        SearchTest::TearDown();
    }
};

std::string move_text(board::Move m) {
    char t[8];
    board::move_to_text(m, t);
    return t;
}

// The moves as sorted text, blank-separated.
std::string sorted_moves(const board::Move* moves, int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; i++) v.push_back(move_text(moves[i]));
    std::sort(v.begin(), v.end());
    std::string out;
    for (const std::string& s : v) out += (out.empty() ? "" : " ") + s;
    return out;
}

TEST(TablesOpening, CountsFilesAndReportsBadFolders) {
    struct Case {
        std::string path;
        int files, largest, missing;
    };
    // Opened in this order: a path without tables after one with them, and
    // tables again after a failure (the library must be opened anew then).
    const Case cases[] = {
        {data_dir, 12, 4, 0},
        {"/nonexistent/syzygy", 0, 0, 1},
        {data_dir + ":/nonexistent/syzygy", 12, 4, 1},
        {std::string(ORLO_SOURCE_DIR) + "/tests/search", 0, 0, 0},
        {data_dir, 12, 4, 0},
        {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        search::TablesOpened t = search::open_tables(c.path.c_str());
        EXPECT_EQ(t.files, c.files) << c.path;
        EXPECT_EQ(t.largest, c.largest) << c.path;
        EXPECT_EQ(t.missing, c.missing) << c.path;
        EXPECT_EQ(search::tables.largest, c.largest) << c.path;
    }
}

TEST_F(TablebaseTest, RootKeepsTheMovesOfTheBestOutcome) {
    const std::string all_rook_moves = "a1a2 a1b2 b1b2 b1b3 b1b4 b1b5 b1b6 b1b7 b1b8 b1c1 b1d1 "
                                       "b1e1 b1f1 b1g1 b1h1";
    struct Case {
        const char* fen;
        bool rule50;
        int score;
        std::string kept;
    };
    const Case cases[] = {
        // Every rook move wins (no move hangs the rook); a win keeps the moves
        // of the shortest DTZ (29 plies), and so does a win with seventy plies
        // on the clock, where the other moves no longer win in time.
        {"8/8/3k4/8/8/8/8/KR6 w - - 0 1", true, search::TABLE_WIN, "a1b2 b1e1"},
        {"8/8/3k4/8/8/8/8/KR6 w - - 70 1", true, search::TABLE_WIN, "a1b2 b1e1"},
        // Ninety plies: a cursed win, a draw under the rule (every move keeps
        // it), a win without the rule.
        {"8/8/3k4/8/8/8/8/KR6 w - - 90 1", true, 0, all_rook_moves},
        {"8/8/3k4/8/8/8/8/KR6 w - - 90 1", false, search::TABLE_WIN, "a1b2 b1e1"},
        // Lost whatever the king does.
        {"8/8/3k4/8/8/8/8/KR6 b - - 0 1", true, -search::TABLE_WIN,
         "d6c5 d6c6 d6c7 d6d5 d6d7 d6e5 d6e6 d6e7"},
        // Only taking the rook draws.
        {"8/8/8/8/8/2k5/1R6/7K b - - 0 1", true, 0, "c3b2"},
        // The king must lead the pawn.
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", true, search::TABLE_WIN, "e1d2 e1f2"},
        // Only the en-passant capture wins; without the right every move draws.
        {"8/8/8/1Pp4K/8/8/8/3k4 w - c6 0 1", true, search::TABLE_WIN, "b5c6"},
        {"8/8/8/1Pp4K/8/8/8/3k4 w - - 0 1", true, 0, "b5b6 h5g4 h5g5 h5g6 h5h4 h5h6"},
    };
    for (const Case& c : cases) {
        search::tables.rule50 = c.rule50;
        Game g;
        ASSERT_TRUE(set_up(g, c.fen));
        search::RootTableMoves kept;
        ASSERT_TRUE(search::probe_root(g.root(), nullptr, 0, kept)) << c.fen;
        EXPECT_EQ(kept.score, c.score) << c.fen << " rule50 " << c.rule50;
        EXPECT_EQ(sorted_moves(kept.moves, kept.count), c.kept) << c.fen << " rule50 " << c.rule50;
        EXPECT_GT(kept.probes, 0) << c.fen;
    }
}

TEST_F(TablebaseTest, RootOutsideTheTablesIsNotRestricted) {
    struct Case {
        const char* fen;
        bool in_tables;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", false},    // a castling right
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", true},     // the same men without it
        {"4k3/8/8/8/8/8/3PP3/R3K3 w - - 0 1", false}, // five men
    };
    for (const Case& c : cases) {
        Game g;
        ASSERT_TRUE(set_up(g, c.fen));
        search::RootTableMoves kept;
        EXPECT_EQ(search::probe_root(g.root(), nullptr, 0, kept), c.in_tables) << c.fen;
    }
}

TEST_F(TablebaseTest, RootRestrictionRespectsSearchMoves) {
    // The searched moves all lose but one draws: the drawing one is kept.
    Game g;
    ASSERT_TRUE(set_up(g, "8/8/8/8/8/2k5/1R6/7K b - - 0 1"));
    board::Position next;
    board::Move allowed[2];
    ASSERT_TRUE(gen::text_to_move(g.root(), next, "c3d3"));
    allowed[0] = next.last;
    ASSERT_TRUE(gen::text_to_move(g.root(), next, "c3d4"));
    allowed[1] = next.last;
    search::RootTableMoves kept;
    ASSERT_TRUE(search::probe_root(g.root(), allowed, 2, kept));
    EXPECT_EQ(kept.score, -search::TABLE_WIN);
    EXPECT_EQ(sorted_moves(kept.moves, kept.count), "c3d3 c3d4");
}

TEST_F(TablebaseTest, WdlIsABoundBelowMateScores) {
    struct Case {
        const char* fen;
        bool rule50;
        bool found;
        int score; // at ply 5
        search::Bound bound;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", true, true, search::TABLE_WIN - 5, search::BOUND_LOWER},
        {"8/8/3k4/8/8/8/8/KR6 b - - 0 1", true, true, -search::TABLE_WIN + 5, search::BOUND_UPPER},
        {"8/8/8/8/8/2k5/1R6/7K b - - 0 1", true, true, 0, search::BOUND_EXACT},
        {"8/8/8/1Pp4K/8/8/8/3k4 w - c6 0 1", true, true, search::TABLE_WIN - 5,
         search::BOUND_LOWER},
        // Only a fifty-move clock of 0 is probed; no castling right either.
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 3 1", true, false, 0, search::BOUND_NONE},
        {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", true, false, 0, search::BOUND_NONE},
    };
    for (const Case& c : cases) {
        search::tables.rule50 = c.rule50;
        Game g;
        ASSERT_TRUE(set_up(g, c.fen));
        int score = 0;
        search::Bound bound = search::BOUND_NONE;
        EXPECT_EQ(search::probe_wdl(g.root(), 5, score, bound), c.found) << c.fen;
        if (!c.found) continue;
        EXPECT_EQ(score, c.score) << c.fen;
        EXPECT_EQ(bound, c.bound) << c.fen;
        EXPECT_LT(std::abs(score), search::MATE_FOUND) << c.fen;
    }
}

// An info line without its clock fields, which differ from run to run.
std::string without_time(const std::string& line) {
    std::string out;
    std::vector<std::string> words = split(line, ' ');
    for (size_t i = 0; i < words.size(); i++) {
        if ((words[i] == "time" || words[i] == "nps") && i + 1 < words.size()) {
            i++;
            continue;
        }
        out += words[i] + " ";
    }
    return out;
}

// A search's output lines without their clock: the clock fields are dropped,
// and so are the currmove lines, which a search shows only once it has run
// long enough (a sanitizer build on a loaded machine gets there, another run
// of the same tree may not).
std::vector<std::string> search_lines(board::Position& root, const search::SearchLimits& l) {
    fresh_state();
    std::vector<std::string> out;
    for (const std::string& line : lines_of(think_output(root, l)))
        if (line.rfind("info currmove", 0) != 0) out.push_back(without_time(line));
    return out;
}

TEST_F(TablebaseTest, ClosedTablesChangeNothing) {
    // A won rook ending (capturing line for the probes) searched with the
    // tables never opened, then opened and closed again: the same tree.
    Game g;
    ASSERT_TRUE(set_up(g, "8/8/8/3k4/8/2r5/8/KR6 w - - 0 1"));
    search::open_tables("");
    const std::vector<std::string> before = search_lines(g.root(), to_depth(8));
    ASSERT_EQ(search::open_tables(data_dir.c_str()).largest, 4);
    const std::vector<std::string> with_tables = search_lines(g.root(), to_depth(8));
    search::open_tables("");
    const std::vector<std::string> after = search_lines(g.root(), to_depth(8));
    EXPECT_EQ(before, after);
    EXPECT_NE(before, with_tables);
    for (const std::string& line : before) EXPECT_EQ(line.find("tbhits"), std::string::npos);
}

TEST_F(TablebaseTest, SearchShowsTheTableResultAndHits) {
    // Won for White: the search keeps to the winning moves and shows the win.
    Game g;
    ASSERT_TRUE(set_up(g, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"));
    std::string out = think_output(g.root(), to_depth(6));
    std::vector<std::string> info = info_lines(out);
    ASSERT_FALSE(info.empty()) << out;
    for (const std::string& line : info) {
        EXPECT_EQ(info_field(line, "score"), "cp 30000") << line;
        EXPECT_FALSE(info_field(line, "tbhits").empty()) << line;
        std::string pv = info_field(line, "pv");
        EXPECT_TRUE(pv.rfind("e1d2", 0) == 0 || pv.rfind("e1f2", 0) == 0) << line;
    }
    EXPECT_GT(std::stoull(info_field(info.back(), "tbhits")), 0u);
    std::string answer = last_line(out);
    EXPECT_TRUE(answer.rfind("bestmove e1d2", 0) == 0 || answer.rfind("bestmove e1f2", 0) == 0)
        << out;

    // A proven mate shows as a mate, not as the table's win.
    ASSERT_TRUE(set_up(g, "7k/8/6K1/8/8/8/8/1R6 w - - 0 1"));
    info = info_lines(think_output(g.root(), to_depth(4)));
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info_field(info.back(), "score"), "mate 1");
}

TEST_F(TablebaseTest, OnlyMoveUnderAClockIsAnsweredAtOnce) {
    Game g;
    ASSERT_TRUE(set_up(g, "8/8/8/8/8/2k5/1R6/7K b - - 0 1"));
    search::SearchLimits clock = to_depth(100);
    clock.budget = 5;
    clock.hard_limit = 20;
    clock.table_move_at_once = true;
    std::string out = think_output(g.root(), clock);
    std::vector<std::string> info = info_lines(out);
    ASSERT_EQ(info.size(), 1u) << out;
    EXPECT_EQ(info_field(info[0], "depth"), "1");
    EXPECT_EQ(info_field(info[0], "score"), "cp 0");
    EXPECT_EQ(info_field(info[0], "pv"), "c3b2 ");
    EXPECT_FALSE(info_field(info[0], "tbhits").empty());
    EXPECT_EQ(last_line(out), "bestmove c3b2");

    // Asked for iterations, the engine searches the one move.
    out = think_output(g.root(), to_depth(5));
    info = info_lines(out);
    ASSERT_GE(info.size(), 5u) << out;
    EXPECT_EQ(info_field(info.back(), "depth"), "5") << out;
    for (const std::string& line : info) {
        EXPECT_EQ(info_field(line, "pv").rfind("c3b2", 0), 0u) << line;
        EXPECT_EQ(info_field(line, "score"), "cp 0") << line;
    }
}

TEST_F(TablebaseTest, HelpersSearchTheKeptRootMovesOnly) {
    Game g;
    ASSERT_TRUE(set_up(g, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"));
    search::HelperPool pool;
    search::resize_pool(pool, 2);
    search::SearchResult r;
    search::reset_signals(false);
    search::SearchLimits l = to_depth(12);
    search::think_parallel(worker(), pool, g.root(), l, nullptr, r);
    EXPECT_TRUE(move_text(r.best) == "e1d2" || move_text(r.best) == "e1f2") << move_text(r.best);
    for (auto& h : pool.workers) {
        if (h->nodes == 0) continue; // stopped before its first iteration
        board::Move moves[256];
        for (int i = 0; i < h->root_count; i++) moves[i] = h->root_list[i].move;
        EXPECT_EQ(sorted_moves(moves, h->root_count), "e1d2 e1f2");
    }
}

} // namespace
