// The modern search's root: one iteration over the worker's root list under
// the root's shared rules (the moves searched, the table root's moves, the
// reports, the first iteration's order and easy move), and the MultiPV lines.
#include "search/modern.h"

#include "eval/evaluate.h"
#include "search/modern_picker.h"
#include "search/noderules.h"
#include "search/root.h"

namespace search::modern {

using board::Move;
using board::Position;

int search_root(Worker& w, Position& root, int depth, int alpha, int beta, Move* pv, int first) {
    if (node_entry(w)) return 0;
    pv[0] = 0;
    w.modern_root_depth = depth;
    if (depth == 1) build_root_list(w, root);

    StackEntry* ss = &w.modern_stack.entry[STACK_BACK];
    ss->excluded = 0;
    ss->in_check = root.incheck != 0;
    ss->static_eval = root.incheck ? NO_EVAL : eval::evaluate(root, w.caches);
    (ss + 1)->killers[0] = (ss + 1)->killers[1] = 0;
    (ss + 1)->excluded = 0;

    const int us = root.ctm & 1;
    // A new best move is shown as the line of the iteration: not while the
    // later places of several lines are searched (first > 0).
    const bool one_line = first == 0 && (!w.limits || w.limits->multipv <= 1);
    const bool keep_lines = w.limits && lines_searched(*w.limits) > 1;
    const int alpha0 = alpha;
    int best = -INFINITE_SCORE, legal = 0;
    Position child;
    Move line[PV_LENGTH];
    for (int i = first; i < w.root_count; i++) {
        const Move m = w.root_list[i].move;
        report_current_move(w, depth, m, i + 1);
        if (!make_legal(w, root, child, m)) continue;
        legal++;
        ss->move = m;
        ss->piece = piece_slot(us, child.mover);
        ss->cont = &w.modern_history.cont[ss->piece][board::move_to(m)];

        int score;
        if (is_draw(child)) {
            score = 0;
            line[0] = 0;
            // Its line is the move itself: the lines drawn from or shown after
            // the first iteration hold every move.
            if (depth == 1 && keep_lines) set_line(w.root_list[i].pv, m, line);
        } else {
            const int d = depth - 1 + (child.incheck ? 1 : 0);
            if (depth == 1) {
                // The first iteration scores every move exactly, for the order.
                score = -negamax(w, child, -INFINITE_SCORE, INFINITE_SCORE, d, 1, line, false);
                w.root_list[i].score = score;
                if (keep_lines) set_line(w.root_list[i].pv, m, line);
            } else if (legal == 1) {
                score = -negamax(w, child, -beta, -alpha, d, 1, line, false);
            } else {
                score = -negamax(w, child, -alpha - 1, -alpha, d, 1, line, true);
                if (alpha < score && score < beta)
                    score = -negamax(w, child, -beta, -alpha, d, 1, line, false);
            }
            if (aborted(w)) return 0;
        }

        if (score > best) {
            set_line(pv, m, line);
            // The time rules count the moves that became best: the first one,
            // then only a move that beats the window's alpha (below it, after
            // a fail low, a higher bound is no better move).
            if (legal == 1 || score > alpha) w.best_changes++;
            // A new best move is shown from the fifth iteration on; a move
            // that fails high is one too (the answer, should the search end
            // before its score is known), a fail low is not.
            if (depth > 4 && one_line && score > alpha) report_line(w, false, depth, score, pv);
            best = score;
            if (score >= beta) break;
            if (score > alpha) alpha = score;
        }
    }
    if (aborted(w)) return 0;

    // After a fail low every score is a bound only: the order stays.
    if (depth == 1)
        sort_first_iteration(w);
    else if (pv[0] && best > alpha0)
        best_to_front(w, pv[0], first);
    if (legal == 0) return root.incheck ? -MATE_SCORE : 0;
    return best;
}

int iteration(Worker& w, Position& root, int depth, int previous, Move* pv) {
    w.best_changes = 0;
    const bool decided = previous > ASPIRATION_SCORE_LIMIT || previous < -ASPIRATION_SCORE_LIMIT;
    if (depth < ASPIRATION_DEPTH || decided)
        return search_root(w, root, depth, -INFINITE_SCORE, INFINITE_SCORE, pv);
    // A window around the last iteration's score, widened on the side that
    // fails until the score falls inside it; beyond a limit the window is the
    // full one.  A fail high keeps its line (its move is better than the
    // last best); a fail low keeps the line of the last iteration.
    int delta = ASPIRATION_WINDOW;
    int alpha = previous - delta, beta = previous + delta;
    for (bool again = false;; again = true) {
        Move line[PV_LENGTH];
        const int changes = w.best_changes;
        int score = search_root(w, root, depth, alpha, beta, line);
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

int search_root_lines(Worker& w, Position& root, int depth, int lines) {
    if (lines > w.root_count) lines = w.root_count;
    // The first iteration scores every move exactly and sorts them: its lines
    // are the first places already.
    for (int line = 1; line < lines && depth > 1; line++) {
        Move pv[PV_LENGTH];
        int score = search_root(w, root, depth, -INFINITE_SCORE, INFINITE_SCORE, pv, line);
        if (aborted(w)) return 0;
        w.root_list[line].score = score;
        board::copy_line(w.root_list[line].pv, pv);
    }
    sort_root_lines(w, lines);
    return lines;
}

} // namespace search::modern
