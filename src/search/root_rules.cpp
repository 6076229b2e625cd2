// The root's rules, shared by both searches: the root list and its order, what
// the front end is told and the line the answer comes from.
#include "search/root_rules.h"

#include <cstdio>
#include <cstdlib>

#include "core/clock.h"
#include "core/exchange_sort.h"
#include "core/settings.h"
#include "gen/movelist.h"
#include "search/noderules.h"
#include "search/wdl.h"

namespace search {

namespace {

// A first iteration whose best move is this far above the second (or the
// only one) has a move that may be played early.
constexpr int EASY_MOVE_MARGIN = 150;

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

// Legal moves of the root in the search's order, all scored 0.  Making them
// here counts no nodes: the node count of the search starts with the moves
// the iteration searches.
void build_root_list(Worker& w, const board::Position& root, RootMoveOrder order) {
    w.root_count = 0;
    board::Move moves[gen::MAX_LIST_ANY_BOARD];
    const int n = order(w, root, moves, gen::MAX_LIST_ANY_BOARD);
    board::Position child;
    for (int i = 0; i < n; i++) {
        const board::Move m = moves[i];
        if (!searched_move(w, m) || !keeps_table_outcome(w, m)) continue;
        board::make_move(root, child, m);
        if (board::in_check(child, board::side_to_move(root))) continue;
        if (w.root_count < 256) w.root_list[w.root_count++] = RootMove{m, 0, {}, 0};
    }
}

// From the first second on, the front end hears which root move the
// iteration is on.
void report_current_move(Worker& w, int iteration, board::Move m, int number) {
    if (!w.reporter) return;
    double t = core::now_seconds(core::settings.cpu) - w.start_time;
    if (t < 1.0) return;
    SearchReport r = {};
    r.depth = iteration;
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
    else if (w.root_count >= 2 && w.root_list[0].score - EASY_MOVE_MARGIN > w.root_list[1].score)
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

board::Move first_legal_move(Worker& w, const board::Position& root, RootMoveOrder order) {
    // The root list in its first order; the search that asks is over.
    build_root_list(w, root, order);
    return w.root_count ? w.root_list[0].move : 0;
}

namespace {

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
        const bool over = is_threefold(line[i]) || line[i].halfmove >= FIFTY_MOVE_PLIES;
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
    r.network = w.caches.network; // the evaluation of the search running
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
