// Single search nodes on small fixtures: what the zero-window, quiescence and
// principal-variation searches prune, search, return and store.  The poll
// counter counts node entries, so its growth tells which children were searched.
#include <cstring>

#include "eval/evaluate.h"
#include "search/classic/pvsearch.h"
#include "search/classic/qsearch.h"
#include "search/classic/root.h"
#include "search/classic/zwsearch.h"
#include "search_fixture.h"

namespace {

using namespace search_test;

class NodeTest : public SearchTest {
  protected:
    Game g;
    board::Move pv[64];
    int eval = 0;
    void load(const char* fen, const char* moves = "") {
        ASSERT_TRUE(set_up(g, fen, moves));
        board::Position& p = g.root();
        search::begin_search(worker(), p, search::SearchLimits{});
        search::classic::begin(worker(), search::SearchLimits{});
        search::tt_clear(search::tt);
        eval = eval::evaluate(p, worker().caches);
    }
    board::Position& p() { return g.root(); }
};

// Sixteen quiet moves for White (rook and king), none of them a check, and no
// capture or check for either side.
const char* const QUIET_ROOK = "8/6pk/8/8/8/8/8/R6K w - - 0 1";

struct ZwCase {
    const char* what;
    int depth;
    int beta_offset;   // beta = eval + offset
    int children;      // node entries below the node; -1: some
    int result_offset; // expected result - eval; 9999: not checked
};

TEST_F(NodeTest, ZeroWindowPruningAtSingleNodes) {
    const ZwCase cases[] = {
        // Nine moves searched (two node entries each); from the tenth legal
        // move on, the quiet moves are pruned by count.
        {"late-move pruning at depth 2", 2, 100, 18, 9999},
        // Hopeless at depth 2: only tactics and possible checks are generated;
        // Ra7 only looks like one (g7 blocks) and is pruned at the futility value.
        {"hopeless at depth 2", 2, 101, 0, 100},
        {"futility at depth 7 prunes every quiet move", 7, 300, 0, 244},
        {"no futility or count pruning at depth 12", 12, 300, -1, 9999},
        {"static null move at depth 2", 2, -50, 0, -50},
    };
    for (const ZwCase& c : cases) {
        load(QUIET_ROOK);
        int beta = eval + c.beta_offset;
        uint32_t before = worker().poll_counter;
        int r = search::classic::zw_search(worker(), p(), beta, c.depth, 1, pv, 0);
        uint32_t children = worker().poll_counter - before - 1;
        if (c.children >= 0) {
            EXPECT_EQ(children, uint32_t(c.children)) << c.what;
        } else {
            EXPECT_GT(children, 16u) << c.what;
        }
        if (c.result_offset != 9999) {
            EXPECT_EQ(r, eval + c.result_offset) << c.what;
        }
        if (c.children != 0) {
            EXPECT_LT(r, beta) << c.what;
        }
    }
}

TEST_F(NodeTest, FutileNodeStoresItsUpperBound) {
    load(QUIET_ROOK);
    int r = search::classic::zw_search(worker(), p(), eval + 300, 7, 1, pv, 0);
    auto e = search::tt_probe(search::tt, p().key);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->bound, search::BOUND_UPPER);
    EXPECT_EQ(e->score, r);
    EXPECT_EQ(e->depth, 7);
    EXPECT_EQ(e->move, 0);
}

TEST_F(NodeTest, MateBoundsSwitchOffTheNullMove) {
    load(QUIET_ROOK);
    const int beta = -31850;
    uint32_t before = worker().poll_counter;
    int r = search::classic::zw_search(worker(), p(), beta, 2, 1, pv, 0);
    // Without the static null move the first move is searched and fails high
    // with its own score, not with beta.
    EXPECT_GT(worker().poll_counter - before, 1u);
    EXPECT_GT(r, beta);
    EXPECT_NE(pv[0], 0);
}

TEST_F(NodeTest, MatedNodesScoreTheirDistance) {
    load("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_EQ(search::classic::qsearch(worker(), p(), -100, 100, -26, 5, pv), 5 - 32000);
    EXPECT_EQ(search::classic::zw_search(worker(), p(), 0, 4, 3, pv, 0), 3 - 32000);
    auto e = search::tt_probe(search::tt, p().key);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->bound, search::BOUND_UPPER);
    EXPECT_EQ(e->score, -32000); // node-relative: mated right here

    struct Window {
        int alpha, beta;
        search::Bound bound;
    };
    for (Window w :
         {Window{-100, 100, search::BOUND_UPPER}, Window{-32001, 32001, search::BOUND_EXACT}}) {
        search::tt_clear(search::tt);
        EXPECT_EQ(search::classic::pvs_search(worker(), p(), w.alpha, w.beta, 4, 2, pv), 2 - 32000);
        e = search::tt_probe(search::tt, p().key);
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->bound, w.bound);
        EXPECT_EQ(e->score, -32000);
    }
}

TEST_F(NodeTest, RepeatedMoveCutoffLeavesKillersAndHistoryAlone) {
    // White, a queen and a rook down, can only save itself by repeating.
    load("7k/8/8/8/8/2q5/r7/6NK w - - 0 1", "g1f3 h8g8 f3g1 g8h8");
    const int ply = 3;
    uint64_t hits_before = worker().classic.history.hits[board::WHITE][board::KNIGHT][21];
    int r = search::classic::zw_search(worker(), p(), -50, 6, ply, pv, 0);
    EXPECT_EQ(r, 0);
    char text[8];
    board::move_to_text(pv[0], text);
    EXPECT_STREQ(text, "g1f3");
    EXPECT_EQ(worker().classic.killers.killer1[ply], 0);
    EXPECT_EQ(worker().classic.killers.killer2[ply], 0);
    EXPECT_EQ(worker().classic.history.hits[board::WHITE][board::KNIGHT][21], hits_before);
}

TEST_F(NodeTest, NoKillersBeyondTheTables) {
    load(QUIET_ROOK);
    auto white_hits = [] {
        uint64_t total = 0;
        for (int t = board::PAWN; t <= board::KING; t++)
            for (int s = 0; s < 64; s++) total += worker().classic.history.hits[board::WHITE][t][s];
        return total;
    };
    uint64_t hits_total = white_hits();
    int r = search::classic::zw_search(worker(), p(), -31850, 6, 200, pv, 0);
    EXPECT_GT(r, -31850);
    board::Move zero[search::classic::MAX_KILLER_PLY] = {0};
    EXPECT_EQ(memcmp(worker().classic.killers.killer1, zero, sizeof zero), 0);
    EXPECT_EQ(memcmp(worker().classic.killers.killer2, zero, sizeof zero), 0);
    EXPECT_EQ(memcmp(worker().classic.killers.evasion1, zero, sizeof zero), 0);
    EXPECT_EQ(memcmp(worker().classic.killers.evasion2, zero, sizeof zero), 0);
    // The history still learns from the cutoff.
    EXPECT_EQ(white_hits(), hits_total + 1);
}

TEST_F(NodeTest, QuiescenceStandsPatWithoutMovesOrStore) {
    load("4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1"); // the queen hangs, but eval >= beta
    uint64_t nodes = worker().nodes;
    EXPECT_EQ(search::classic::qsearch(worker(), p(), eval - 11, eval - 10, 0, 1, pv), eval);
    EXPECT_EQ(worker().nodes, nodes);
    EXPECT_FALSE(search::tt_probe(search::tt, p().key).has_value());
    // Below the depth limit a side not in check only stands pat.
    EXPECT_EQ(search::classic::qsearch(worker(), p(), eval + 50, eval + 51, -26, 1, pv), eval);
    EXPECT_EQ(worker().nodes, nodes);
}

TEST_F(NodeTest, QuiescenceStoresZeroWindowBoundsOnly) {
    load("4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1");
    int r = search::classic::qsearch(worker(), p(), eval + 99, eval + 100, 0, 1, pv);
    EXPECT_GE(r, eval + 100);
    auto e = search::tt_probe(search::tt, p().key);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->bound, search::BOUND_LOWER);
    EXPECT_EQ(e->depth, 0);
    char text[8];
    board::move_to_text(e->move, text);
    EXPECT_STREQ(text, "d1d5");

    search::tt_clear(search::tt);
    search::classic::qsearch(worker(), p(), eval + 4999, eval + 5000, -2, 1, pv);
    e = search::tt_probe(search::tt, p().key);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->bound, search::BOUND_UPPER);
    EXPECT_EQ(e->depth, -2);
    EXPECT_EQ(e->move, 0);

    search::tt_clear(search::tt);
    search::classic::qsearch(worker(), p(), eval - 500, eval + 5000, 0, 1, pv);
    EXPECT_FALSE(search::tt_probe(search::tt, p().key).has_value());
}

TEST_F(NodeTest, DeltaPruningSkipsHopelessCapturesButNotChecks) {
    struct Case {
        const char* what;
        const char* fen;
        int alpha_offset;
        bool searched;
    };
    const Case cases[] = {
        {"knight capture 500 below alpha", "6k1/8/8/3n4/8/8/8/3R2K1 w - - 0 1", 500, false},
        {"knight capture 400 below alpha", "6k1/8/8/3n4/8/8/8/3R2K1 w - - 0 1", 400, true},
        {"checking knight capture", "3n2k1/8/8/8/8/8/8/3R2K1 w - - 0 1", 500, true},
        {"queen capture", "6k1/8/8/3q4/8/8/8/3R2K1 w - - 0 1", 500, true},
    };
    for (const Case& c : cases) {
        load(c.fen);
        uint64_t nodes = worker().nodes;
        uint32_t before = worker().poll_counter;
        int r =
            search::classic::qsearch(worker(), p(), eval + c.alpha_offset, eval + 6000, -2, 1, pv);
        // A pruned capture still counts as a node, but is never entered.
        EXPECT_EQ(worker().poll_counter - before > 1, c.searched) << c.what;
        EXPECT_GE(worker().nodes, nodes + 1) << c.what;
        if (c.searched) {
            EXPECT_GT(r, eval + 200) << c.what;
        } else {
            EXPECT_EQ(r, eval) << c.what;
        }
    }
}

TEST_F(NodeTest, QuietChecksOnlyAtTheFirstQuiescencePly) {
    load("4k3/8/8/8/4N3/8/8/4K3 w - - 0 1"); // Nd6 and Nf6 give check
    for (int qdepth : {0, -2}) {
        search::tt_clear(search::tt);
        uint32_t before = worker().poll_counter;
        search::classic::qsearch(worker(), p(), eval + 49, eval + 50, qdepth, 1, pv);
        EXPECT_EQ(worker().poll_counter - before > 1, qdepth == 0) << qdepth;
    }
}

TEST_F(NodeTest, PrincipalVariationNodeIgnoresTableCutoffs) {
    load("4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1");
    search::tt_store(search::tt, p().key, 40, 777, search::BOUND_EXACT, 0);
    uint32_t before = worker().poll_counter;
    int r = search::classic::pvs_search(worker(), p(), -32001, 32001, 4, 1, pv);
    EXPECT_NE(r, 777);
    EXPECT_GT(worker().poll_counter - before, 1u);
    char text[8];
    board::move_to_text(pv[0], text);
    EXPECT_STREQ(text, "d1d5");
}

} // namespace
