// Iterative deepening: the per-search reset, the iteration loop with its stop
// rules, and the answer taken from what the front end was last shown.
#include "search/driver.h"

#include <algorithm>
#include <cstdio>

#include "core/clock.h"
#include "core/settings.h"
#include "eval/params.h"
#include "search/answer.h"
#include "search/modern.h"
#include "search/noderules.h"
#include "search/root.h"
#include "search/signals.h"
#include "search/strength.h"
#include "search/tablebase.h"
#include "search/tt.h"

namespace search {

namespace {

inline double clock_now() {
    return core::now_seconds(core::settings.cpu);
}

} // namespace

int node_poll(Worker& w) {
    w.published_nodes.store(w.nodes, std::memory_order_relaxed);
    w.published_tbhits.store(w.tbhits, std::memory_order_relaxed);
    // A helper answers to its main worker only: no clock, no front end.
    if (w.stop != &signals.stop) {
        if (w.shared_node_limit && published_total_nodes(*w.counted_with) >= w.shared_node_limit)
            w.stop->store(1, std::memory_order_relaxed);
        return aborted(w) ? 1 : 0;
    }
    if (w.helper_count && w.node_limit && total_nodes(w) >= w.node_limit) {
        request_stop();
        return 1;
    }
    // The end of input is taken at every 65,536th node entry only, so that a
    // short search sent with its input still finishes.
    if ((w.poll_counter & 0xFFFF) == 0 && end_requested()) {
        signals.pondering.store(0, std::memory_order_relaxed);
        request_stop();
    }
    if (stop_requested() && !pondering()) return 1;
    if (!pondering() && clock_now() >= w.hard_limit) {
        request_stop();
        return 1;
    }
    return 0;
}

void score_text(int score, char* out) {
    // out holds at least 16 bytes: "mate -16000" is the longest text.
    if (score > MATE_SHOWN)
        sprintf(out, "mate %d", (MATE_SCORE - score) / 2 + 1);
    else if (score < -MATE_SHOWN)
        sprintf(out, "mate %d", -((MATE_SCORE - 1 + score) / 2) - 1);
    else
        sprintf(out, "cp %d", score);
}

void begin_search(Worker& w, board::Position& root) {
    w.nodes = 0;
    w.published_nodes.store(0, std::memory_order_relaxed);
    w.tbhits = 0;
    w.published_tbhits.store(0, std::memory_order_relaxed);
    w.seldepth = 0;
    clear_killers(w.killers);
    root.psq = eval::compute_psq(root);
    root.phase = eval::compute_phase(root);
    // The table belongs to the main worker's search: a helper neither empties
    // it nor starts a new generation.
    if (w.stop != &signals.stop) {
        if (w.first_search) clear_history(w.history);
        w.first_search = 0;
        return;
    }
    if (w.first_search) clear_history(w.history);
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
    const bool modern = limits.search == SearchKind::modern;
    const bool fresh = w.first_search != 0;
    begin_search(w, root);
    if (modern) modern::begin(w, fresh, limits.refined_eval);
    // The root probe comes before the helpers start: they search the same moves.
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
    if (w.start_gate) w.start_gate->store(1, std::memory_order_release);
    w.node_limit = limits.nodes;
    w.limits = &limits;
    w.reporter = reporter;
    w.has_shown = false;
    w.hard_limit = w.start_time + limits.hard_limit;
    const double soft_easy = w.start_time + 0.064 * limits.budget;
    const double soft_stable = w.start_time + 0.65 * limits.budget;
    const double soft_changed = w.start_time + 2.5 * limits.budget;
    const bool candidates = limits.candidate_margin >= 0;

    out = SearchResult{};
    board::Move pv[PV_LENGTH] = {0};
    bool time_up = false;
    // A weakened search finds more lines than it shows; its answer is drawn
    // from those of the last completed iteration.
    const int lines_wanted = lines_searched(limits);
    int weak_count = 0, weak_depth = 0;
    int weak_scores[MAX_WEAK_LINES];
    board::Move weak_lines[MAX_WEAK_LINES][PV_LENGTH];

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

    for (int it = 1, depth = 3; !at_once; it++, depth += 2) {
        int score = candidates
                        ? candidate_root_search(w, root, depth, -INFINITE_SCORE, INFINITE_SCORE,
                                                out.candidates, limits.candidate_margin)
                    : modern ? modern::iteration(w, root, it, out.score, pv)
                             : root_search(w, root, depth, -INFINITE_SCORE, INFINITE_SCORE, pv);
        if (pv[0] != w.easy_move) w.easy_move = 0;
        if (aborted(w)) break;
        if (lines_wanted > 1 && !candidates) {
            // The first line is the iteration's best move; the others follow it.
            board::copy_line(w.root_list[0].pv, pv);
            int lines = modern ? modern::search_root_lines(w, root, it, lines_wanted)
                               : root_search_lines(w, root, depth, lines_wanted);
            if (aborted(w)) break;
            score = w.root_list[0].score;
            board::copy_line(pv, w.root_list[0].pv);
            const int shown = std::min(lines, limits.multipv);
            for (int i = 0; i < shown; i++)
                report_line(w, true, it, w.root_list[i].score, w.root_list[i].pv,
                            limits.multipv > 1 ? i + 1 : 0);
            if (limits.weak_lines > 1) {
                weak_count = std::min(lines, MAX_WEAK_LINES);
                weak_depth = it;
                for (int i = 0; i < weak_count; i++) {
                    weak_scores[i] = w.root_list[i].score;
                    board::copy_line(weak_lines[i], w.root_list[i].pv);
                }
            }
        } else if (!candidates) {
            report_line(w, true, it, score, pv);
        }
        out.score = score;
        out.depth = it;
        board::copy_line(out.pv, pv);

        if (!time_up) {
            double now = clock_now();
            if ((it > 6 && w.easy_move && now >= soft_easy) ||
                (now > soft_stable && w.best_changes == 1) ||
                (now > soft_changed && w.best_changes > 1))
                time_up = true;
        }
        if ((time_up && !pondering()) || mate_ends_search(score, it, limits.mate) ||
            it >= limits.depth || (limits.iteration_nodes && w.nodes >= limits.iteration_nodes))
            break;
    }

    // The answer is a legal move of the root: the first move of the last line
    // the front end was shown (none for a root without legal moves), or, when
    // nothing was shown yet, the first legal move.  The ponder move answers the
    // last completed line's first move, so it goes when the answer differs.
    out.best = w.has_shown ? w.shown[0] : first_legal_move(w, root);
    out.ponder = out.depth > 0 && out.pv[0] == out.best && out.best ? out.pv[1] : 0;
    if (weak_count > 1) {
        const int k = pick_weak_line(weak_scores, weak_count, limits.weak_spread, limits.weak_draw);
        if (k > 0) {
            out.best = weak_lines[k][0];
            out.ponder = weak_lines[k][1];
            // With one line shown, the last one is the line played, so that
            // the front end's display agrees with the answer.
            if (limits.multipv <= 1)
                report_line(w, true, weak_depth, weak_scores[k], weak_lines[k]);
        }
    }
    settle_answer(w, root, out);
    out.nodes = total_nodes(w);
    double t = clock_now() - w.start_time;
    out.time = t < 0 ? 0 : t;
    w.reporter = nullptr;
    w.limits = nullptr;
}

} // namespace search
