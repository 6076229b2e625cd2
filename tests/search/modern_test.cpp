// The modern search's own rules: where its pruning must and must not apply,
// mates that exist and are played out, the game's draws, the limits, and the
// helper threads searching it too.
#include <algorithm>

#include "board/attacks.h"
#include "gen/movelist.h"
#include "search/classic/root.h"
#include "search/modern/modern.h"
#include "search/noderules.h"
#include "search/root_rules.h"
#include "search/threads.h"
#include "search_fixture.h"

namespace {

using namespace search_test;
namespace modern = search::modern;

search::SearchLimits modern_to_depth(int depth) {
    search::SearchLimits l = to_depth(depth);
    l.search = search::SearchKind::modern;
    return l;
}

std::string last_score(const std::string& out) {
    std::vector<std::string> info = info_lines(out);
    return info.empty() ? "" : info_field(info.back(), "score");
}

class ModernTest : public SearchTest {
  protected:
    // A node searched directly: fresh modern state, the stack entries of the
    // plies before it made by a move (prev_null: the last one a null move).
    int node(board::Position& p, int alpha, int beta, int depth, int ply, bool prev_null = false) {
        search::Worker& w = worker();
        modern::clear_histories(w.modern.history);
        modern::begin(w, search::SearchLimits{});
        w.modern.root_depth = depth + ply;
        for (int i = 0; i < ply; i++) {
            modern::StackEntry& e = w.modern.stack.entry[modern::STACK_BACK + i];
            e.move = i == ply - 1 && prev_null ? 0 : board::make_code(12, 28);
            e.static_eval = modern::NO_EVAL;
        }
        // What the node leaves in its own entry tells whether it tried a
        // null move (0) or a real move; a sentinel shows it made neither.
        here().move = SENTINEL;
        w.nodes = 0;
        board::Move pv[search::PV_LENGTH];
        p.psq = eval::compute_psq(p);
        p.phase = eval::compute_phase(p);
        if (depth <= 0) return modern::quiescence(w, p, alpha, beta, ply, pv);
        return modern::negamax(w, p, alpha, beta, depth, ply, pv, false);
    }
    modern::StackEntry& here() { return worker().modern.stack.entry[modern::STACK_BACK + ply_]; }
    void at_ply(int ply) { ply_ = ply; }
    static constexpr board::Move SENTINEL = 0x7abc;
    int ply_ = 2;
};

// Each pruning of a node, where it must apply and where it must not.  What
// the node did shows in its node count (moves made) and in the move its
// stack entry is left with.
TEST_F(ModernTest, PruningAppliesExactlyWhereItsConditionsHold) {
    enum Expect {
        CUT_BEFORE_ANY_MOVE, // no move made at all
        SEARCHES_MOVES,      // moves made, no null move left in the entry
        NULL_MOVE_CUT,       // the null move decided the node
    };
    const struct {
        const char* what;
        const char* fen;
        int alpha_above_eval; // the window, relative to the static score
        int width;            // 1: a zero window
        int depth;
        bool prev_null;
        Expect expect;
    } cases[] = {
        {"reverse futility far above beta", "4k3/8/8/8/8/8/8/QQQ1K3 w - - 0 1", -2000, 1, 3, false,
         CUT_BEFORE_ANY_MOVE},
        {"no reverse futility at a PV node", "4k3/8/8/8/8/8/8/QQQ1K3 w - - 0 1", -2000, 3, 3, false,
         SEARCHES_MOVES},
        {"no pruning in check", "4k3/8/8/8/8/8/4r3/QQQ1K3 w - - 0 1", -2000, 1, 3, false,
         SEARCHES_MOVES},
        {"null move beyond the futility depth", "4k3/8/8/8/8/8/8/QQQ1K3 w - - 0 1", -2000, 1, 8,
         false, NULL_MOVE_CUT},
        {"no null move right after one", "4k3/8/8/8/8/8/8/QQQ1K3 w - - 0 1", -2000, 1, 8, true,
         SEARCHES_MOVES},
        {"no null move with only pawns (zugzwang)", "4k3/8/8/8/8/8/PPP5/4K3 w - - 0 1", -300, 1, 8,
         false, SEARCHES_MOVES},
        {"no null move below beta", "4k3/8/8/8/8/8/8/QQQ1K3 w - - 0 1", 50, 1, 8, false,
         SEARCHES_MOVES},
    };
    for (const auto& c : cases) {
        Game g;
        ASSERT_TRUE(set_up(g, c.fen)) << c.what;
        fresh_state();
        board::Position& p = g.root();
        p.psq = eval::compute_psq(p);
        p.phase = eval::compute_phase(p);
        const int eval = p.incheck ? 0 : eval::evaluate(p, worker().caches);
        const int alpha = eval + c.alpha_above_eval, beta = alpha + c.width;
        at_ply(2);
        node(p, alpha, beta, c.depth, 2, c.prev_null);
        switch (c.expect) {
        case CUT_BEFORE_ANY_MOVE:
            EXPECT_EQ(worker().nodes, 0u) << c.what;
            break;
        case SEARCHES_MOVES:
            EXPECT_GT(worker().nodes, 0u) << c.what;
            EXPECT_NE(here().move, 0) << c.what;
            EXPECT_NE(here().move, SENTINEL) << c.what;
            break;
        case NULL_MOVE_CUT:
            EXPECT_EQ(here().move, 0) << c.what;
            break;
        }
    }
}

// The table: a deep enough bound ends a zero-window node (its mate score
// brought to the node's ply), never a PV node, and never one whose
// fifty-move clock could make the stored score wrong.
TEST_F(ModernTest, TableCutoffsOnlyWhereSoundAndMatesKeepTheirDistance) {
    Game g;
    ASSERT_TRUE(set_up(g, ""));
    board::Position& p = g.root();
    const int deep = 40;
    // A mate five plies below the node, stored from a node at ply 4.
    const int mate_below = search::MATE_SCORE - 5;
    search::tt_clear(search::tt);
    search::tt_store(search::tt, p.key, deep, search::score_to_tt(mate_below - 4, 4),
                     search::BOUND_LOWER, 0);
    at_ply(6);
    EXPECT_EQ(node(p, 100, 101, 4, 6), mate_below - 6);
    EXPECT_EQ(worker().nodes, 0u);
    // A PV node searches.
    node(p, 100, 300, 4, 6);
    EXPECT_GT(worker().nodes, 0u);
    // Near the fifty-move limit the entry is not trusted.
    p.halfmove = search::FIFTY_TRUST_LIMIT;
    node(p, 100, 101, 4, 6);
    EXPECT_GT(worker().nodes, 0u);
    p.halfmove = 0;
    // Too shallow an entry does not decide (an upper bound: a lower one far
    // above beta would stand in for the static score and prune the node).
    search::tt_clear(search::tt);
    search::tt_store(search::tt, p.key, 2, -500, search::BOUND_UPPER, 0);
    node(p, 100, 101, 4, 6);
    EXPECT_GT(worker().nodes, 0u);
}

TEST_F(ModernTest, MateDistancePruningAndTheQuiescenceRules) {
    Game g;
    ASSERT_TRUE(set_up(g, ""));
    // A mate at least as short as any from this node is known: nothing to search.
    at_ply(10);
    const int known = search::MATE_SCORE - 11;
    EXPECT_EQ(node(g.root(), known, known + 1, 6, 10), known);
    EXPECT_EQ(worker().nodes, 0u);

    const struct {
        const char* what;
        const char* fen;
        int alpha_above_eval; // the window's alpha, relative to the standing score
        bool searched;        // is the capture made?
    } cases[] = {
        // Rxa2 wins a pawn: searched while a pawn and the margin can reach alpha.
        {"a free pawn within reach", "4k3/8/8/8/8/8/p7/R3K3 w - - 0 1", 100, true},
        {"a free pawn out of reach (delta)", "4k3/8/8/8/8/8/p7/R3K3 w - - 0 1", 1000, false},
        // Qxa3 gives the queen for a pawn: left out although a pawn would reach alpha.
        {"a capture that loses by exchange", "4k3/8/8/8/1p6/p7/8/Q3K3 w - - 0 1", 50, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(set_up(g, c.fen)) << c.what;
        fresh_state();
        board::Position& p = g.root();
        p.psq = eval::compute_psq(p);
        p.phase = eval::compute_phase(p);
        const int alpha = eval::evaluate(p, worker().caches) + c.alpha_above_eval;
        at_ply(3);
        node(p, alpha, alpha + 1, 0, 3);
        EXPECT_EQ(worker().nodes > 0, c.searched) << c.what;
    }
    // In check every evasion is searched, however hopeless.
    ASSERT_TRUE(set_up(g, "4k3/8/8/8/8/8/4r3/Q3K3 w - - 0 1"));
    fresh_state();
    node(g.root(), 20000, 20001, 0, 3);
    EXPECT_GT(worker().nodes, 0u);
}

// Mates proved apart from the engine: the modern search may find them
// longer than the shortest (its pruning), never shorter, and its line plays
// out to the mate it claims.
TEST_F(ModernTest, MatesAreRealAndNeverShorterThanTheShortest) {
    const struct {
        const char* fen;
        int mate;
    } suite[] = {
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 1},
        {"8/8/8/8/8/1k6/2q5/K7 b - - 0 1", 1},
        {"8/8/8/8/k1K4Q/8/8/8 w - - 0 1", 2},
        {"8/8/8/8/k7/2K5/7R/8 w - - 0 1", 2},
        {"8/8/R7/8/8/8/4K2k/8 w - - 0 1", 3},
        {"8/6Q1/8/1p6/5K2/8/5k2/8 w - - 0 1", 3},
        {"8/1k1p4/4Q3/8/3K4/8/8/8 w - - 0 1", 4},
        {"8/7k/Q7/8/7K/8/8/8 w - - 0 1", 4},
        {"8/rpp1P1kp/6p1/p1P5/b1K5/q7/8/8 b - - 0 1", 4},
    };
    for (const auto& c : suite) {
        Game g;
        ASSERT_TRUE(set_up(g, c.fen)) << c.fen;
        fresh_state();
        std::string out = think_output(g.root(), modern_to_depth(24));
        std::string score = last_score(out);
        ASSERT_EQ(score.rfind("mate ", 0), 0u) << c.fen << "\n" << out;
        const int claimed = std::stoi(score.substr(5));
        EXPECT_GE(claimed, c.mate) << c.fen << "\n" << out;
        // No line of the search claimed a shorter mate either.
        for (const std::string& l : info_lines(out)) {
            std::string s = info_field(l, "score");
            if (s.rfind("mate ", 0) == 0) {
                EXPECT_GE(std::stoi(s.substr(5)), c.mate) << l;
            }
        }
        std::string pv = info_field(info_lines(out).back(), "pv");
        board::Position line[64];
        line[0] = g.root();
        int n = 0;
        for (size_t at = 0; at < pv.size() && n < 63;) {
            size_t end = pv.find(' ', at);
            std::string move = pv.substr(at, end - at);
            ASSERT_TRUE(gen::text_to_move(line[n], line[n + 1], move.c_str()))
                << c.fen << " " << pv;
            ++n;
            at = end + 1;
        }
        EXPECT_EQ(n, 2 * claimed - 1) << c.fen << " " << pv;
        EXPECT_TRUE(line[n].incheck && !search::has_legal_move(line[n])) << c.fen << " " << pv;
    }
    // A position without a mate never shows one.
    Game g;
    ASSERT_TRUE(set_up(g, "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1"));
    fresh_state();
    std::string out = think_output(g.root(), modern_to_depth(16));
    for (const std::string& l : info_lines(out))
        EXPECT_EQ(info_field(l, "score").rfind("mate", 0), std::string::npos) << l;
}

TEST_F(ModernTest, FiftyMoveAndRepetitionDraws) {
    const struct {
        const char* fen;
        const char* moves;
        const char* score;  // of the last iteration
        const char* answer; // "" when any move will do
    } cases[] = {
        // Every queen move reaches the hundredth ply: a draw, not a mate.
        {"k7/8/8/8/8/8/4Q3/4K3 w - - 99 120", "", "cp 0", ""},
        {"k7/8/8/8/8/8/4Q3/4K3 w - - 98 120", "", "cp 0", ""},
        // A mate on the hundredth ply is a mate.
        {"k7/8/1K6/8/8/8/8/6Q1 w - - 99 120", "", "mate 1", "g1g8"},
        // Only the knight's return, repeating the game, saves White.
        {"7k/8/8/8/8/2q5/r7/6NK w - - 0 1", "g1f3 h8g8 f3g1 g8h8", "cp 0", "g1f3"},
    };
    for (const auto& c : cases) {
        Game g;
        ASSERT_TRUE(set_up(g, c.fen, c.moves)) << c.fen;
        fresh_state();
        std::string out = think_output(g.root(), modern_to_depth(10));
        EXPECT_EQ(last_score(out), c.score) << c.fen << "\n" << out;
        if (c.answer[0]) {
            EXPECT_EQ(last_line(out).substr(0, 9 + strlen(c.answer)),
                      std::string("bestmove ") + c.answer)
                << c.fen << "\n"
                << out;
        }
    }
}

TEST_F(ModernTest, DepthAndNodeLimitsAndAStableTree) {
    Game g;
    ASSERT_TRUE(set_up(g, "", "e2e4 e7e5 g1f3 b8c6"));
    fresh_state();
    std::string out = think_output(g.root(), modern_to_depth(9));
    std::vector<std::string> info = info_lines(out);
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info_field(info.back(), "depth"), "9") << out;
    for (const std::string& l : info) EXPECT_LE(std::stoi(info_field(l, "depth")), 9) << l;
    // The same search from the same state searches the same tree.
    auto tree = [](const std::string& text) {
        std::string t;
        for (const std::string& l : info_lines(text))
            t += info_field(l, "nodes") + " " + info_field(l, "score") + " " + info_field(l, "pv") +
                 "\n";
        return t + last_line(text);
    };
    fresh_state();
    EXPECT_EQ(tree(think_output(g.root(), modern_to_depth(9))), tree(out));

    search::SearchLimits l = modern_to_depth(100);
    l.nodes = 20000;
    fresh_state();
    search::SearchResult r;
    search::reset_signals(false);
    search::think(worker(), g.root(), l, nullptr, r);
    EXPECT_NE(r.best, 0);
    EXPECT_LE(r.nodes, l.nodes + 2);
    EXPECT_GT(r.depth, 0);
}

TEST_F(ModernTest, HelpersRunTheModernSearchAndStopWithIt) {
    search::HelperPool pool;
    search::resize_pool(pool, 3);
    const char* fens[] = {"", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
                          "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1"};
    for (const char* fen : fens) {
        Game g;
        ASSERT_TRUE(set_up(g, fen));
        fresh_state();
        search::SearchResult r;
        search::reset_signals(false);
        search::think_parallel(worker(), pool, g.root(), modern_to_depth(10), nullptr, r);
        ASSERT_NE(r.best, 0) << fen;
        board::Position c;
        board::make_move(g.root(), c, r.best);
        EXPECT_FALSE(board::in_check(c, g.root().ctm & 1)) << fen;
    }
    // A node limit counts every thread.
    Game g;
    ASSERT_TRUE(set_up(g, ""));
    fresh_state();
    search::SearchLimits l = modern_to_depth(100);
    l.nodes = 50000;
    search::SearchResult r;
    search::reset_signals(false);
    search::think_parallel(worker(), pool, g.root(), l, nullptr, r);
    EXPECT_NE(r.best, 0);
    EXPECT_LT(r.nodes, 4 * l.nodes);
}

// The time rules read how often the root changed its best move in an
// iteration: an aspiration window that fails and is searched again is no
// change when the best move stays, whether it failed high or low.
TEST_F(ModernTest, AFailedAspirationWindowIsNoChangeOfTheBestMove) {
    Game g;
    // Black's queen hangs to the rook: one move is far better than the rest.
    ASSERT_TRUE(set_up(g, "3qk3/8/8/8/8/8/8/3RK3 w - - 0 1"));
    fresh_state();
    search::Worker& w = worker();
    board::Position& root = g.root();
    search::begin_search(w, root, search::SearchLimits{});
    modern::begin(w, search::SearchLimits{});
    board::Move pv[search::PV_LENGTH];
    int score = 0;
    for (int it = 1; it < modern::ASPIRATION_DEPTH; it++)
        score = modern::iteration(w, root, it, score, pv);
    const board::Move best = pv[0];
    ASSERT_EQ(best, board::make_code(3, 59)) << "Rxd8+ first";
    const struct {
        const char* what;
        int previous;
    } cases[] = {{"a window far below: fails high, again and again", score - 600},
                 {"a window far above: fails low", score + 600},
                 {"the window that holds", score}};
    for (const auto& c : cases) {
        modern::iteration(w, root, modern::ASPIRATION_DEPTH + 1, c.previous, pv);
        EXPECT_EQ(pv[0], best) << c.what;
        EXPECT_EQ(w.best_changes, 1) << c.what;
    }
}

// The static score's correction by pawn-and-king structure: it moves toward
// what searches found, by more for a deeper search, stays within its limit,
// belongs to one side to move, and never makes a static score a decided one.
TEST_F(ModernTest, TheStructureCorrectionFollowsSearchesWithinItsLimits) {
    Game g;
    ASSERT_TRUE(set_up(g, "4k3/pp6/8/8/8/8/PP6/4K3 w - - 0 1"));
    board::Position& p = g.root();
    modern::Histories& h = worker().modern.history;
    modern::clear_histories(h);
    EXPECT_EQ(modern::corrected_eval(h, p, 40), 40);

    // A shallow search moves it less than a deep one (in the table's units).
    modern::update_correction(h, p, 40, 140, 1);
    const int shallow = modern::correction_entry(h, p);
    modern::clear_histories(h);
    modern::update_correction(h, p, 40, 140, 12);
    const int deep = modern::correction_entry(h, p);
    EXPECT_GT(shallow, 0);
    EXPECT_GT(deep, shallow);
    EXPECT_LT(deep, 100 * modern::CORRECTION_GRAIN);

    // Many searches that agree bring it close to their finding; one that is
    // far off brings it no further than the limit.
    for (int i = 0; i < 200; i++) modern::update_correction(h, p, 40, 90, 8);
    EXPECT_NEAR(modern::corrected_eval(h, p, 40), 90, 2);
    for (int i = 0; i < 200; i++) modern::update_correction(h, p, 40, 5000, 8);
    const int limit = modern::CORRECTION_LIMIT / modern::CORRECTION_GRAIN;
    EXPECT_NEAR(modern::corrected_eval(h, p, 40), 40 + limit, 1);
    EXPECT_EQ(modern::corrected_eval(h, p, 19990), modern::CORRECTED_EVAL_LIMIT);

    // The other side to move in the same structure has its own entry.
    board::Position q = p;
    q.ctm ^= 1;
    EXPECT_EQ(modern::corrected_eval(h, q, 40), 40);
    modern::clear_histories(h);
}

// The correction has three parts, each learned where it is shared: a
// position with the same pawns and pieces reached by another move, or one
// with the same pawns and the pieces elsewhere, shares part of what a
// position learned; all three parts together bring it to what its searches
// found.
TEST_F(ModernTest, TheCorrectionIsSharedByStructurePiecesAndTheMoveBefore) {
    // The same white knight, bishop, king and pawns, black to move.
    Game by_knight, by_bishop, elsewhere;
    ASSERT_TRUE(set_up(by_knight, "4k3/pp6/8/8/8/8/PP2N1B1/4K3 w - - 0 1", "e2c3"));
    ASSERT_TRUE(set_up(by_bishop, "4k3/pp6/8/8/8/2N5/PP6/4KB2 w - - 0 1", "f1g2"));
    ASSERT_TRUE(set_up(elsewhere, "4k3/pp6/8/8/8/2B5/PP2N3/4K3 b - - 0 1"));
    ASSERT_EQ(by_knight.root().pkey, elsewhere.root().pkey);
    ASSERT_EQ(by_knight.root().key, by_bishop.root().key);
    modern::Histories& h = worker().modern.history;
    modern::clear_histories(h);
    board::Position& p = by_knight.root();
    for (int i = 0; i < 200; i++) modern::update_correction(h, p, 40, 100, 8);
    EXPECT_NEAR(modern::corrected_eval(h, p, 40), 100, 2);
    const int same_but_move = modern::corrected_eval(h, by_bishop.root(), 40);
    const int same_pawns = modern::corrected_eval(h, elsewhere.root(), 40);
    EXPECT_GT(same_but_move, same_pawns);
    EXPECT_LT(same_but_move, 100);
    EXPECT_GT(same_pawns, 40);
    modern::clear_histories(h);
}

// The root list is built in each search's own order: the modern search's by
// its histories, whatever the classic search's history holds (after a game
// searched with the classic search, say), the classic search's by that.
TEST_F(ModernTest, EachSearchOrdersTheRootByItsOwnHistory) {
    Game g;
    ASSERT_TRUE(set_up(g, ""));
    search::Worker& w = worker();
    const board::Move h3 = board::make_code(15, 23); // h2h3
    const board::Move nh3 = board::make_code(6, 23); // g1h3
    w.classic.history.hits[board::WHITE][board::PAWN][23] = 1000;
    w.modern.history.quiet[board::WHITE][6][23] = 1000;
    search::SearchLimits limits;
    const struct {
        const char* what;
        const search::RootMoveSearch& search;
        board::Move first;
    } cases[] = {{"modern", modern::ROOT_MOVES, nh3}, {"classic", search::classic::ROOT_MOVES, h3}};
    for (const auto& c : cases) {
        modern::begin(w, limits);
        search::build_root_list(w, g.root(), c.search.order);
        ASSERT_EQ(w.root_count, 20) << c.what;
        EXPECT_EQ(w.root_list[0].move, c.first) << c.what;
    }
    // In check as well every legal move is listed once: the king's capture of
    // the checking pawn is an evasion and a capture of the checker both.
    Game check;
    ASSERT_TRUE(set_up(check, "7k/8/8/8/8/8/p7/1K6 w - - 0 1"));
    for (const auto& c : cases) {
        modern::begin(w, limits);
        search::build_root_list(w, check.root(), c.search.order);
        std::vector<board::Move> listed;
        for (int i = 0; i < w.root_count; i++) listed.push_back(w.root_list[i].move);
        std::sort(listed.begin(), listed.end());
        const std::vector<board::Move> king_moves = {board::make_code(1, 0), board::make_code(1, 2),
                                                     board::make_code(1, 8), board::make_code(1, 9),
                                                     board::make_code(1, 10)};
        EXPECT_EQ(listed, king_moves) << c.what;
    }
}

} // namespace
