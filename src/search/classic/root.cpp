// The classic search's root: one iteration over the worker's root list under
// the root's shared rules, the book builder's variant that also collects the
// near-best moves, and the MultiPV lines.
#include "search/classic/root.h"

#include "core/exchange_sort.h"
#include "search/classic/node.h"
#include "search/classic/params.h"
#include "search/classic/pvsearch.h"
#include "search/classic/zwsearch.h"
#include "search/noderules.h"
#include "search/root_rules.h"

namespace search::classic {

namespace {

struct Candidate {
    board::Move move;
    int score;
};

} // namespace

namespace {

// One iteration.  With cand_out set, the later iterations search every move
// but the first with a window reaching margin + 1 below alpha and collect the
// moves within margin of alpha; nothing is printed then.
int search_root(Worker& w, board::Position& root, int depth, int alpha, int beta, board::Move* pv,
                board::Move* cand_out, int margin, int first = 0) {
    if (first == 0) w.best_changes = 0;
    if (node_entry(w)) return 0;
    pv[0] = 0;

    const int plies = depth / PLY;
    const int us = board::side_to_move(root);
    if (plies == 1) build_root_list(w, root);
    const board::Bitboard passed = passed_squares(root);
    const bool collect = cand_out != nullptr && plies > 1;

    int best = -INFINITE_SCORE, legal = 0, ncand = 0;
    Candidate cands[256];
    board::Position child;
    board::Move line[PV_LENGTH];

    const bool one_line = !w.limits || w.limits->multipv <= 1;
    const bool keep_lines = w.limits && lines_searched(*w.limits) > 1;
    for (int i = first; i < w.root_count; i++) {
        board::Move m = w.root_list[i].move;
        if (!cand_out) report_current_move(w, plies, m, i + 1);
        if (!make_legal(w, root, child, m)) continue;
        legal++;

        int score;
        if (is_draw(child)) {
            score = 0;
            line[0] = 0;
        } else {
            int d = depth + root_extension(child, m, us, passed) - PLY;
            if (plies == 1) {
                score = -pvs_search(w, child, -INFINITE_SCORE, INFINITE_SCORE, d, 1, line);
                w.root_list[i].score = score;
                if (keep_lines) set_line(w.root_list[i].pv, m, line);
            } else if (cand_out) {
                if (legal == 1)
                    score = -pvs_search(w, child, -INFINITE_SCORE, INFINITE_SCORE, d, 1, line);
                else
                    score = -pvs_search(w, child, -beta, -(alpha - margin - 1), d, 1, line);
            } else if (legal == 1) {
                score = -pvs_search(w, child, -beta, -alpha, d, 1, line);
            } else {
                score = -zw_search(w, child, -alpha, d, 1, line, 0);
                if (alpha < score && score < beta)
                    score = -pvs_search(w, child, -beta, -alpha, d, 1, line);
            }
            if (aborted(w)) return 0;
        }

        if (collect && (legal == 1 || score >= alpha - margin)) cands[ncand++] = {m, score};

        if (score > best) {
            set_line(pv, m, line);
            w.best_changes++;
            if (plies > 4 && !cand_out && one_line) report_line(w, false, plies, score, pv);
            best = score;
            if (score >= beta) break;
            if (score > alpha) alpha = score;
        }
        if (aborted(w)) return 0;
    }
    if (aborted(w)) return 0;

    if (plies == 1)
        sort_first_iteration(w);
    else if (pv[0]) // an empty list (no legal move) has nothing to reorder
        best_to_front(w, pv[0], first);

    if (cand_out) {
        core::exchange_sort(
            cands, ncand, [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
        // The lowest-scored candidate is never handed out.
        int k = ncand - 1 < 8 ? ncand - 1 : 8;
        cand_out[0] = 0;
        for (int i = 0; i < k; i++) {
            cand_out[i] = cands[i].move;
            cand_out[i + 1] = 0;
        }
    }

    if (legal == 0) return root.incheck ? -MATE_SCORE : 0;
    return best;
}

} // namespace

int root_extension(const board::Position& child, board::Move m, int us, board::Bitboard passed) {
    int ext = child.incheck ? ROOT_CHECK_EXTENSION : 0;
    if (child.mover != board::PAWN) return ext;
    int to = board::move_to(m);
    if (on_seventh(us, to)) ext += ROOT_PAWN_EXTENSION;
    if (passed & board::bit(to)) ext += ROOT_PAWN_EXTENSION;
    return ext > ROOT_MAX_EXTENSION ? ROOT_MAX_EXTENSION : ext;
}

int root_search(Worker& w, board::Position& root, int depth, int alpha, int beta, board::Move* pv) {
    return search_root(w, root, depth, alpha, beta, pv, nullptr, 0);
}

int candidate_root_search(Worker& w, board::Position& root, int depth, int alpha, int beta,
                          board::Move* out, int margin) {
    board::Move pv[PV_LENGTH];
    return search_root(w, root, depth, alpha, beta, pv, out, margin);
}

int root_search_lines(Worker& w, board::Position& root, int depth, int lines) {
    const int plies = depth / PLY;
    if (lines > w.root_count) lines = w.root_count;
    // The first iteration scores every move exactly and sorts them: its lines
    // are the first places already.
    for (int line = 1; line < lines && plies > 1; line++) {
        board::Move pv[PV_LENGTH];
        int score =
            search_root(w, root, depth, -INFINITE_SCORE, INFINITE_SCORE, pv, nullptr, 0, line);
        if (aborted(w)) return 0;
        w.root_list[line].score = score;
        board::copy_line(w.root_list[line].pv, pv);
    }
    sort_root_lines(w, lines);
    return lines;
}

} // namespace search::classic
