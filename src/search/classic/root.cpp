// The classic search's root: its moves searched by the principal-variation
// and zero-window searches, a ply deeper with each iteration.
#include "search/classic/root.h"

#include "gen/staged.h"
#include "search/classic/node.h"
#include "search/classic/ordering.h"
#include "search/classic/params.h"
#include "search/classic/pvsearch.h"
#include "search/classic/zwsearch.h"
#include "search/noderules.h"

namespace search::classic {

namespace {

// The staged generator's order by the quiet-move history, without a hash move
// or killers.
int order_root_moves(Worker& w, const board::Position& root, board::Move* out, int cap) {
    gen::MoveGen g;
    gen::gen_init(root, g, gen::GEN_FULL, 0, 0, 0, &w.classic.history);
    int n = 0;
    // Moves are not tested for legality here, and those past cap are dropped.
    for (board::Move m = gen::gen_next(g); m && n < cap; m = gen::gen_next(g)) out[n++] = m;
    return n;
}

// Returns m's score for the root's side to move; child must already hold the position after m.
// Iteration 5 gives depth 11, so a plain move leaves its child 9 and a checking move 11.
int search_root_move(Worker& w, board::Position& root, board::Position& child, board::Move m,
                     int iteration, int alpha, int beta, bool zero_window, board::Move* line) {
    const int depth = PLY * iteration + ITERATION_EXTRA;
    const int ext = root_extension(child, m, board::side_to_move(root), passed_squares(root));
    const int d = depth + ext - PLY;
    // The child is asked whether it reaches -alpha, so a result above alpha means that m beat it;
    // beta plays no part here.
    if (zero_window) return -zw_search(w, child, -alpha, d, 1, line, 0);
    return -pvs_search(w, child, -beta, -alpha, d, 1, line);
}

} // namespace

const RootMoveSearch ROOT_MOVES = {order_root_moves, nullptr, search_root_move, SameBy::record_key};

void begin(Worker& w, const SearchLimits&) {
    clear_killers(w.classic.killers);
}

int iteration(Worker& w, board::Position& root, int iteration, int, board::Move* pv) {
    // Counted anew in each iteration, because think() hands the count to clock_record after each
    // one.
    w.best_changes = 0;
    return root_iteration(w, root, iteration, -INFINITE_SCORE, INFINITE_SCORE, pv, ROOT_MOVES);
}

int root_extension(const board::Position& child, board::Move m, int us, board::Bitboard passed) {
    int ext = child.incheck ? ROOT_CHECK_EXTENSION : 0;
    if (child.mover != board::PAWN) return ext;
    int to = board::move_to(m);
    if (on_seventh(us, to)) ext += ROOT_PAWN_EXTENSION;
    if (passed & board::bit(to)) ext += ROOT_PAWN_EXTENSION;
    // A checking pawn that reaches the seventh on a passed square adds up to 2 + 1 + 1 = 4 and is
    // cut to 2, so a child never gets more than the iteration's own depth.
    return ext > ROOT_MAX_EXTENSION ? ROOT_MAX_EXTENSION : ext;
}

} // namespace search::classic
