// Iterative deepening: the per-search reset, the iteration loop with its stop
// rules, and the answer taken from what the front end was last shown (or,
// for a weakened search, drawn among the last iteration's lines).
#include "search/driver.h"

#include <algorithm>
#include <cstdio>

#include "core/clock.h"
#include "core/settings.h"
#include "eval/params.h"
#include "search/answer.h"
#include "search/noderules.h"
#include "search/root_loop.h"
#include "search/root_rules.h"
#include "search/seam.h"
#include "search/signals.h"
#include "search/strength.h"
#include "search/tablebase.h"
#include "search/tt.h"

namespace search {

namespace {

inline double clock_now() {
    return core::now_seconds(core::settings.cpu);
}

// The root probe of the endgame tables: the moves that keep the root's
// outcome, and its score.  It comes before the helpers start: they search
// the same moves.
void probe_root_tables(Worker& w, const board::Position& root, const SearchLimits& limits) {
    w.root_in_tables = false;
    w.table_move_count = 0;
    RootTableMoves kept;
    if (tables.largest && probe_root(root, limits.searchmoves, limits.searchmoves_count, kept)) {
        w.root_in_tables = true;
        w.root_table_score = kept.score;
        w.table_move_count = kept.count;
        for (int i = 0; i < kept.count; i++) w.table_moves[i] = kept.moves[i];
        w.tbhits += uint64_t(kept.probes);
    }
}

// Limited strength: a weakened search finds more lines than it shows, and
// its answer is drawn from those of the last completed iteration.
struct WeakLines {
    int count = 0;
    int iteration = 0;
    int scores[MAX_WEAK_LINES];
    board::Move lines[MAX_WEAK_LINES][PV_LENGTH];
};

// Keeps the first lines of the root list, those of a completed iteration.
void keep_weak_lines(WeakLines& weak, const Worker& w, int lines, int iteration) {
    weak.count = std::min(lines, MAX_WEAK_LINES);
    weak.iteration = iteration;
    for (int i = 0; i < weak.count; i++) {
        weak.scores[i] = w.root_list[i].score;
        board::copy_line(weak.lines[i], w.root_list[i].pv);
    }
}

// Answers with the line drawn among the kept ones (the best stays the
// answer when it is drawn).  With one line shown, the line played is shown
// last, so that the front end's display agrees with the answer.
void answer_weakly(Worker& w, const WeakLines& weak, const SearchLimits& limits,
                   SearchResult& out) {
    if (weak.count <= 1) return;
    const int k = pick_weak_line(weak.scores, weak.count, limits.weak_spread, limits.weak_draw);
    if (k == 0) return;
    out.best = weak.lines[k][0];
    out.ponder = weak.lines[k][1];
    if (limits.multipv <= 1) report_line(w, true, weak.iteration, weak.scores[k], weak.lines[k]);
}

} // namespace

void score_text(int score, char* out) {
    // out holds at least 16 bytes: "mate -16000" is the longest text.
    if (score > MATE_SHOWN)
        sprintf(out, "mate %d", (MATE_SCORE - score) / 2 + 1);
    else if (score < -MATE_SHOWN)
        sprintf(out, "mate %d", -((MATE_SCORE - 1 + score) / 2) - 1);
    else
        sprintf(out, "cp %d", score);
}

void begin_search(Worker& w, board::Position& root, const SearchLimits& limits) {
    w.nodes = 0;
    w.published_nodes.store(0, std::memory_order_relaxed);
    w.tbhits = 0;
    w.published_tbhits.store(0, std::memory_order_relaxed);
    w.seldepth = 0;
    eval::use_network(w.caches, limits.network);
    root.psq = eval::compute_psq(root);
    root.phase = eval::compute_phase(root);
    // A fresh search, of either kind, empties every search's histories.  The
    // table belongs to the main worker's search: a helper neither empties it
    // nor starts a new generation.
    if (w.first_search) forget_histories(w);
    if (w.stop != &signals.stop) {
        w.first_search = 0;
        return;
    }
    if (tt.data) {
        if (w.first_search) {
            tt_clear(tt);
            w.first_search = 0;
        }
        tt_new_search(tt);
    }
}

void think(Worker& w, const board::Position& given_root, const SearchLimits& limits,
           const Reporter* reporter, SearchResult& out) {
    // The clock runs from the moment the search is asked for: emptying the
    // table at the first search is thinking time too.
    w.start_time = clock_now();
    board::Position& root = set_root(w, given_root);
    const SearchCalls& calls = search_calls(limits.search);
    begin_search(w, root, limits);
    calls.begin(w, limits);
    probe_root_tables(w, root, limits);
    if (w.start_gate) w.start_gate->store(1, std::memory_order_release);
    w.node_limit = limits.nodes;
    w.limits = &limits;
    w.reporter = reporter;
    w.has_shown = false;
    w.hard_limit = w.start_time + limits.hard_limit;
    IterationClock clock;
    clock_begin(clock, limits, w.start_time);
    const bool candidates = limits.candidate_margin >= 0;

    out = SearchResult{};
    board::Move pv[PV_LENGTH] = {0};
    bool time_up = false;
    const int lines_wanted = lines_searched(limits);
    WeakLines weak;

    // One move keeps the table's outcome: under a clock it is the answer, shown
    // as a line of the first iteration.
    const bool at_once = w.root_in_tables && w.table_move_count == 1 && limits.table_move_at_once;
    if (at_once) {
        pv[0] = w.table_moves[0];
        pv[1] = 0;
        report_line(w, true, 1, w.root_table_score, pv);
        out.score = w.root_table_score;
        out.depth = 1;
        board::copy_line(out.pv, pv);
    }

    for (int it = 1; !at_once; it++) {
        // The time rules weigh each root move's nodes of this iteration.
        for (int i = 0; i < w.root_count; i++) w.root_list[i].nodes = 0;
        int score = candidates ? candidate_iteration(w, root, it, out.candidates,
                                                     limits.candidate_margin, *calls.root_moves)
                               : calls.iteration(w, root, it, out.score, pv);
        if (pv[0] != w.easy_move) w.easy_move = 0;
        if (aborted(w)) break;
        if (lines_wanted > 1 && !candidates) {
            // The first line is the iteration's best move; the others follow it.
            board::copy_line(w.root_list[0].pv, pv);
            int lines = root_lines(w, root, it, lines_wanted, *calls.root_moves);
            if (aborted(w)) break;
            score = w.root_list[0].score;
            board::copy_line(pv, w.root_list[0].pv);
            const int shown = std::min(lines, limits.multipv);
            for (int i = 0; i < shown; i++)
                report_line(w, true, it, w.root_list[i].score, w.root_list[i].pv,
                            limits.multipv > 1 ? i + 1 : 0);
            if (limits.weak_lines > 1) keep_weak_lines(weak, w, lines, it);
        } else if (!candidates) {
            report_line(w, true, it, score, pv);
        }
        out.score = score;
        out.depth = it;
        board::copy_line(out.pv, pv);

        const double now = clock_now();
        clock_record(clock, score, pv[0], w.best_changes, now);
        if (!time_up) time_up = calls.time_up(clock, w, it, pv[0], now);
        if ((time_up && !pondering()) || mate_ends_search(score, it, limits.mate) ||
            it >= limits.depth || (limits.iteration_nodes && w.nodes >= limits.iteration_nodes))
            break;
    }

    // The answer is a legal move of the root: the first move of the last line
    // the front end was shown (none for a root without legal moves), or, when
    // nothing was shown yet, the first legal move.  The ponder move answers the
    // last completed line's first move, so it goes when the answer differs.
    out.best = w.has_shown ? w.shown[0] : first_legal_move(w, root, calls.root_moves->order);
    out.ponder = out.depth > 0 && out.pv[0] == out.best && out.best ? out.pv[1] : 0;
    answer_weakly(w, weak, limits, out);
    settle_answer(w, root, out, calls.root_moves->order);
    out.nodes = total_nodes(w);
    double t = clock_now() - w.start_time;
    out.time = t < 0 ? 0 : t;
    w.reporter = nullptr;
    w.limits = nullptr;
}

} // namespace search
