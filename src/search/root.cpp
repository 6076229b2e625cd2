// The root search: one iteration of the driver over the root's own move list,
// and the book builder's variant that also collects the near-best moves.
#include "search/root.h"

#include <cstdio>
#include <cstdlib>

#include "board/general/tables.h"
#include "core/clock.h"
#include "core/exchange_sort.h"
#include "core/settings.h"
#include "eval/evaluate.h"
#include "gen/staged.h"
#include "search/noderules.h"
#include "search/pvsearch.h"
#include "search/wdl.h"
#include "search/zwsearch.h"

namespace search {

namespace {

struct Candidate {
    board::Move move;
    int score;
};

// Legal moves of the root in generation order, all scored 0.  Making them
// here counts no nodes: the node count of the search starts with the moves
// the iteration searches.
// Is m among the root moves the search was asked for (all when none were)?
bool searched_move(const Worker& w, board::Move m) {
    if (!w.limits || w.limits->searchmoves_count == 0) return true;
    for (int i = 0; i < w.limits->searchmoves_count; i++)
        if (w.limits->searchmoves[i] == m) return true;
    return false;
}

// Does m keep the outcome the endgame tables give the root (every move does
// when the root is not in them)?
bool keeps_table_outcome(const Worker& w, board::Move m) {
    if (w.table_move_count == 0) return true;
    for (int i = 0; i < w.table_move_count; i++)
        if (w.table_moves[i] == m) return true;
    return false;
}

} // namespace

void build_root_list(Worker& w, const board::Position& root) {
    w.root_count = 0;
    gen::MoveGen g;
    gen::gen_init(root, g, gen::GEN_FULL, 0, 0, 0, &w.history);
    board::Position child;
    for (board::Move m = gen::gen_next(g); m; m = gen::gen_next(g)) {
        if (!searched_move(w, m) || !keeps_table_outcome(w, m)) continue;
        board::make_move(root, child, m);
        if (board::in_check(child, root.ctm & 1)) continue;
        if (w.root_count < 256) w.root_list[w.root_count++] = RootMove{m, 0, {}};
    }
}

// From the first second on, the front end hears which root move the
// iteration is on.
void report_current_move(Worker& w, int plies, board::Move m, int number) {
    if (!w.reporter) return;
    double t = core::now_seconds(core::settings.cpu) - w.start_time;
    if (t < 1.0) return;
    SearchReport r = {};
    r.depth = plies;
    r.time = t;
    r.nodes = total_nodes(w);
    r.tbhits = total_tbhits(w);
    r.currmove = m;
    r.currmovenumber = number;
    w.reporter->info(w.reporter->context, r);
}

void sort_first_iteration(Worker& w) {
    core::exchange_sort(w.root_list, w.root_count,
                        [](const RootMove& a, const RootMove& b) { return a.score > b.score; });
    // One move clearly better than the rest (or the only one) may be played early.
    if (w.root_count == 1)
        w.easy_move = w.root_list[0].move;
    else if (w.root_count >= 2 && w.root_list[0].score - 150 > w.root_list[1].score)
        w.easy_move = w.root_list[0].move;
    else
        w.easy_move = 0;
}

// Moves best to place front, the moves between shifting down one.
void best_to_front(Worker& w, board::Move best, int front) {
    int s = front;
    while (s < w.root_count && w.root_list[s].move != best) s++;
    if (s == w.root_count) {
        fprintf(stderr, "search: assertion failed: lst[s].mv == pv[0]\n");
        abort();
    }
    RootMove t = w.root_list[s];
    for (; s > front; s--) w.root_list[s] = w.root_list[s - 1];
    w.root_list[front] = t;
}

namespace {

// One iteration.  With cand_out set, the later iterations search every move
// but the first with a window reaching margin + 1 below alpha and collect the
// moves within margin of alpha; nothing is printed then.
int search_root(Worker& w, board::Position& root, int depth, int alpha, int beta, board::Move* pv,
                board::Move* cand_out, int margin, int first = 0) {
    if (first == 0) w.best_changes = 0;
    if (node_entry(w)) return 0;
    pv[0] = 0;

    const int plies = depth / 2;
    const int us = root.ctm & 1;
    if (plies == 1) build_root_list(w, root);
    const board::Bitboard passed = passed_squares(root);
    const bool collect = cand_out != nullptr && plies > 1;

    int best = -INFINITE_SCORE, legal = 0, ncand = 0;
    Candidate cands[256];
    board::Position child;
    board::Move line[PV_LENGTH];

    // A new best move is shown as the line of the iteration: not while the
    // later places of several lines are searched (first > 0).
    const bool one_line = first == 0 && (!w.limits || w.limits->multipv <= 1);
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
            // Its line is the move itself: the lines drawn from or shown after
            // the first iteration hold every move.
            if (plies == 1 && keep_lines) set_line(w.root_list[i].pv, m, line);
        } else {
            int d = depth + root_extension(child, m, us, passed) - 2;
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

// Root extensions are a full ply for a check; a pawn move earns half a ply for
// reaching the seventh rank and half a ply for a passed square, two at most.
int root_extension(const board::Position& child, board::Move m, int us, board::Bitboard passed) {
    int ext = child.incheck ? 2 : 0;
    if (child.mover != board::PAWN) return ext;
    int to = board::move_to(m);
    if (on_seventh(us, to)) ext++;
    if (passed & board::bit(to)) ext++;
    return ext > 2 ? 2 : ext;
}

int root_search(Worker& w, board::Position& root, int depth, int alpha, int beta, board::Move* pv) {
    return search_root(w, root, depth, alpha, beta, pv, nullptr, 0);
}

int candidate_root_search(Worker& w, board::Position& root, int depth, int alpha, int beta,
                          board::Move* out, int margin) {
    board::Move pv[PV_LENGTH];
    return search_root(w, root, depth, alpha, beta, pv, out, margin);
}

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

int root_search_lines(Worker& w, board::Position& root, int depth, int lines) {
    const int plies = depth / 2;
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

board::Move first_legal_move(Worker& w, const board::Position& root) {
    // The root list in its first order; the search that asks is over.
    build_root_list(w, root);
    return w.root_count ? w.root_list[0].move : 0;
}

namespace {

// How often c's position has stood on the board, c included: its key at the
// records behind it with the same side to move, back to the last capture or
// pawn move.
int occurrences(const board::Position& c) {
    int count = 1;
    const board::Position* r = c.prev;
    for (int step = 0; r && step < c.halfmove; step++, r = r->prev)
        if ((step & 1) && r->key == c.key) count++;
    return count;
}

// The line as the front end is shown it: it ends with a move after which the
// game is over by its rules, one that brings a position back for the third
// time or reaches the fifty-move limit.  The search takes an earlier
// repetition and the limit for a draw, but a line put together from several
// iterations may run on past one.
void cut_at_game_end(const Worker& w, const board::Move* pv, board::Move* out) {
    board::Position line[PV_LENGTH];
    const board::Position* at = &w.game[w.game_ply];
    int i = 0;
    while (i < PV_LENGTH - 1 && pv[i]) {
        out[i] = pv[i];
        board::make_move(*at, line[i], pv[i]);
        line[i].prev = at;
        at = &line[i];
        const bool over = occurrences(line[i]) >= 3 || line[i].halfmove >= FIFTY_MOVE_PLIES;
        i++;
        if (over) break;
    }
    out[i] = 0;
}

} // namespace

void report_line(Worker& w, bool completed, int depth, int score, const board::Move* pv,
                 int multipv) {
    if (multipv <= 1) {
        board::copy_line(w.shown, pv);
        w.has_shown = true;
    }
    if (!w.reporter) return;
    double t = core::now_seconds(core::settings.cpu) - w.start_time;
    SearchReport r = {};
    r.completed = completed;
    r.depth = depth;
    // A root in the tables shows their result unless the line proves a mate.
    const bool mate = score > MATE_SHOWN || score < -MATE_SHOWN;
    r.score = w.root_in_tables && !mate ? w.root_table_score : score;
    r.table_outcome = w.root_in_tables && !mate;
    r.material = wdl_material(w.game[w.game_ply]);
    r.network = eval::network_selected(); // chosen between searches only
    r.tbhits = total_tbhits(w);
    r.time = t < 0 ? 0 : t;
    r.nodes = total_nodes(w);
    board::Move shown_line[PV_LENGTH];
    cut_at_game_end(w, pv, shown_line);
    r.pv = shown_line;
    r.multipv = multipv;
    r.seldepth = w.seldepth;
    r.hashfull = tt_hashfull(tt);
    w.reporter->info(w.reporter->context, r);
}

} // namespace search
