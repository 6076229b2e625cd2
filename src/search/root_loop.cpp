// The root loops of both searches, under the root's shared rules.
#include "search/root_loop.h"

#include "core/exchange_sort.h"
#include "search/noderules.h"
#include "search/root_rules.h"

namespace search {

namespace {

// From this iteration on a new best move is shown as soon as it is found.
constexpr int FIRST_SHOWN_ITERATION = 5;
// The book builder's candidates handed out at most.
constexpr int MAX_CANDIDATES = 8;

struct Candidate {
    board::Move move;
    int score;
};

// What the book builder's iteration collects: the moves within margin of
// alpha, written to out.
struct CandidateRequest {
    board::Move* out;
    int margin;
};

// Puts the first `lines` root moves in order of score, best first, equal
// scores in the order they were found.
void sort_root_lines(Worker& w, int lines) {
    // A later line can come out better than an earlier one: best first, equal
    // scores in the order they were found.
    for (int i = 1; i < lines; i++) {
        RootMove t = w.root_list[i];
        int j = i;
        for (; j > 0 && w.root_list[j - 1].score < t.score; j--)
            w.root_list[j] = w.root_list[j - 1];
        w.root_list[j] = t;
    }
}

int iterate(Worker& w, board::Position& root, int iteration, int alpha, int beta, board::Move* pv,
            const RootMoveSearch& s, int first, const CandidateRequest* cand) {
    if (node_entry(w)) return 0;
    pv[0] = 0;
    if (iteration == 1) build_root_list(w, root, s.order);
    if (s.prepare) s.prepare(w, root, iteration);
    const bool collect = cand != nullptr && iteration > 1;

    const int alpha0 = alpha;
    int best = -INFINITE_SCORE, legal = 0, ncand = 0;
    Candidate cands[256];
    board::Position child;
    board::Move line[PV_LENGTH];

    // A new best move is shown as the line of the iteration: not while the
    // later places of several lines are searched (first > 0).
    const bool one_line = first == 0 && (!w.limits || w.limits->multipv <= 1);
    const bool keep_lines = w.limits && lines_searched(*w.limits) > 1;
    for (int i = first; i < w.root_count; i++) {
        const board::Move m = w.root_list[i].move;
        if (!cand) report_current_move(w, iteration, m, i + 1);
        if (!make_legal(w, root, child, m)) continue;
        legal++;

        int score;
        if (is_draw(child, s.repetition)) {
            score = 0;
            line[0] = 0;
            // Its line is the move itself: the lines drawn from or shown after
            // the first iteration hold every move.
            if (iteration == 1 && keep_lines) set_line(w.root_list[i].pv, m, line);
        } else {
            const uint64_t before = w.nodes;
            if (iteration == 1) {
                // The first iteration scores every move exactly, for the order.
                score = s.search(w, root, child, m, iteration, -INFINITE_SCORE, INFINITE_SCORE,
                                 false, line);
                w.root_list[i].score = score;
                if (keep_lines) set_line(w.root_list[i].pv, m, line);
            } else if (collect && legal > 1) {
                score = s.search(w, root, child, m, iteration, alpha - cand->margin - 1, beta,
                                 false, line);
            } else if (legal == 1) {
                score = s.search(w, root, child, m, iteration, alpha, beta, false, line);
            } else {
                score = s.search(w, root, child, m, iteration, alpha, alpha + 1, true, line);
                if (alpha < score && score < beta)
                    score = s.search(w, root, child, m, iteration, alpha, beta, false, line);
            }
            w.root_list[i].nodes += w.nodes - before;
            if (aborted(w)) return 0;
        }

        if (collect && (legal == 1 || score >= alpha - cand->margin)) cands[ncand++] = {m, score};

        if (score > best) {
            set_line(pv, m, line);
            // The time rules count the moves that became best: the first one,
            // then only a move that beats the window's alpha (below it, after
            // a fail low, a higher bound is no better move).
            if (legal == 1 || score > alpha) w.best_changes++;
            // A move that fails high is shown too (the answer, should the
            // search end before its score is known), a fail low is not.
            if (iteration >= FIRST_SHOWN_ITERATION && !cand && one_line && score > alpha)
                report_line(w, false, iteration, score, pv);
            best = score;
            if (score >= beta) break;
            if (score > alpha) alpha = score;
        }
        if (aborted(w)) return 0;
    }
    if (aborted(w)) return 0;

    // After a fail low every score is a bound only: the order stays.  An
    // empty list (no legal move) has nothing to reorder.
    if (iteration == 1)
        sort_first_iteration(w);
    else if (pv[0] && best > alpha0)
        best_to_front(w, pv[0], first);

    if (cand) {
        core::exchange_sort(
            cands, ncand, [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
        // The lowest-scored candidate is never handed out.
        int k = ncand - 1 < MAX_CANDIDATES ? ncand - 1 : MAX_CANDIDATES;
        cand->out[0] = 0;
        for (int i = 0; i < k; i++) {
            cand->out[i] = cands[i].move;
            cand->out[i + 1] = 0;
        }
    }

    if (legal == 0) return root.incheck ? -MATE_SCORE : 0;
    return best;
}

} // namespace

int root_iteration(Worker& w, board::Position& root, int iteration, int alpha, int beta,
                   board::Move* pv, const RootMoveSearch& s, int first) {
    return iterate(w, root, iteration, alpha, beta, pv, s, first, nullptr);
}

int candidate_iteration(Worker& w, board::Position& root, int iteration, board::Move* out,
                        int margin, const RootMoveSearch& s) {
    w.best_changes = 0;
    const CandidateRequest cand = {out, margin};
    board::Move pv[PV_LENGTH];
    return iterate(w, root, iteration, -INFINITE_SCORE, INFINITE_SCORE, pv, s, 0, &cand);
}

int root_lines(Worker& w, board::Position& root, int iteration, int lines,
               const RootMoveSearch& s) {
    if (lines > w.root_count) lines = w.root_count;
    // The first iteration scores every move exactly and sorts them: its lines
    // are the first places already.
    for (int line = 1; line < lines && iteration > 1; line++) {
        board::Move pv[PV_LENGTH];
        int score =
            root_iteration(w, root, iteration, -INFINITE_SCORE, INFINITE_SCORE, pv, s, line);
        if (aborted(w)) return 0;
        w.root_list[line].score = score;
        board::copy_line(w.root_list[line].pv, pv);
    }
    sort_root_lines(w, lines);
    return lines;
}

} // namespace search
