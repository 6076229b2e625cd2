// The modern search's root: how it searches a root move, and its iteration,
// aspiration windows around the last iteration's score.
#include "search/modern/modern.h"

#include "eval/evaluate.h"
#include "search/modern/params.h"
#include "search/modern/picker.h"
#include "search/noderules.h"

namespace search::modern {

using board::Move;
using board::Position;

namespace {

// The picker's order by the modern search's own histories, without a hash
// move, killers, counter move or continuation, and every pseudo-legal move
// in check too (the evasion stage can hand out a king's capture of the
// checker twice).
int order_root_moves(Worker& w, const Position& root, Move* out, int cap) {
    int n = 0;
    Picker k;
    picker_init(k, root, PICK_MAIN, w.modern.history, 0, 0, 0, 0, nullptr, nullptr);
    for (Move m = picker_next(k); m && n < cap; m = picker_next(k)) out[n++] = m;
    return n;
}

// The root's stack entry for an iteration of depth plies: no move excluded,
// its static score, and the killers of the first ply emptied.
void prepare_root(Worker& w, Position& root, int depth) {
    w.modern.root_depth = depth;
    StackEntry* ss = &w.modern.stack.entry[STACK_BACK];
    ss->excluded = 0;
    ss->static_eval = root.incheck ? NO_EVAL : eval::evaluate(root, w.caches);
    (ss + 1)->killers[0] = (ss + 1)->killers[1] = 0;
    (ss + 1)->excluded = 0;
}

// A root move at depth plies, a ply deeper when it gives check.  Its stack
// entry is written before each search of it: the move's own subtree is the
// only reader.
int search_root_move(Worker& w, Position& root, Position& child, Move m, int depth, int alpha,
                     int beta, bool zero_window, Move* line) {
    StackEntry* ss = &w.modern.stack.entry[STACK_BACK];
    ss->move = m;
    ss->piece = piece_slot(board::side_to_move(root), child.mover);
    ss->cont = &w.modern.history.cont[ss->piece][board::move_to(m)];
    const int d = depth - 1 + (child.incheck ? 1 : 0);
    if (zero_window) return -negamax(w, child, -alpha - 1, -alpha, d, 1, line, true);
    return -negamax(w, child, -beta, -alpha, d, 1, line, false);
}

} // namespace

const RootMoveSearch ROOT_MOVES = {order_root_moves, prepare_root, search_root_move, SameBy::rules};

int iteration(Worker& w, Position& root, int depth, int previous, Move* pv) {
    w.best_changes = 0;
    if (depth < ASPIRATION_DEPTH || is_decided(previous))
        return root_iteration(w, root, depth, -INFINITE_SCORE, INFINITE_SCORE, pv, ROOT_MOVES);
    // A window around the last iteration's score, widened on the side that
    // fails until the score falls inside it; beyond a limit the window is the
    // full one.  A fail high keeps its line (its move is better than the
    // last best); a fail low keeps the line of the last iteration.
    int delta = ASPIRATION_WINDOW;
    int alpha = previous - delta, beta = previous + delta;
    for (bool again = false;; again = true) {
        Move line[PV_LENGTH];
        const int changes = w.best_changes;
        int score = root_iteration(w, root, depth, alpha, beta, line, ROOT_MOVES);
        if (aborted(w)) return 0;
        // A search again starts from the best move already counted (the last
        // one, or the move that failed high): that is no change of mind.
        if (again && w.best_changes > changes) w.best_changes--;
        if (score > alpha && score < beta) {
            board::copy_line(pv, line);
            return score;
        }
        if (score <= alpha) {
            beta = (alpha + beta) / 2;
            alpha = score - delta;
        } else {
            board::copy_line(pv, line);
            beta = score + delta;
        }
        delta += delta * ASPIRATION_GROWTH_PERCENT / 100;
        if (delta > ASPIRATION_FULL_WIDTH) {
            alpha = -INFINITE_SCORE;
            beta = INFINITE_SCORE;
        }
        if (alpha < -INFINITE_SCORE) alpha = -INFINITE_SCORE;
        if (beta > INFINITE_SCORE) beta = INFINITE_SCORE;
    }
}

} // namespace search::modern
