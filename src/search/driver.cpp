// Iterative deepening: the per-search reset, the iteration loop with its stop
// rules, the wait of ponder and infinite searches, and the bestmove answer.
#include "search/driver.h"

#include <cstdio>
#include <cstring>

#include "eval/params.h"
#include "eval/pawns.h"
#include "gen/staged.h"
#include "search/history.h"
#include "search/noderules.h"
#include "search/root.h"
#include "search/tt.h"
#include "shell/input.h"
#include "shell/services.h"
#include "shell/uci.h"

namespace search {

int abort_search = 0;
int time_up = 0;
board::Move easy_move = 0;
int best_changes = 0;
int first_search = 1;
int quiet_root = 0;
int silent = 0;
double start_time = 0, hard_limit = 0, soft_easy = 0, soft_stable = 0, soft_changed = 0;
uint32_t poll_counter = 0;
uint64_t node_limit = 0;
int poll_input = 1;

namespace {

constexpr int INFINITE_LIMIT = 100;

inline double clock_now() {
    return shell::now_seconds(shell::settings.cpu);
}

double elapsed() {
    double t = clock_now() - start_time;
    return t < 0 ? 0 : t;
}

// The first legal move in generation order: what the root list starts with
// before its first iteration is sorted.  0 when there is none.
board::Move first_legal_move(const board::Position& root) {
    uint64_t saved = board::node_count;
    gen::MoveGen g;
    gen::gen_init(root, g, gen::GEN_FULL, 0, 0, 0);
    board::Position child;
    board::Move found = 0;
    for (board::Move m = gen::gen_next(g); m; m = gen::gen_next(g)) {
        board::make_move(root, child, m);
        if (!board::in_check(child, root.ctm & 1)) {
            found = m;
            break;
        }
    }
    board::node_count = saved;
    return found;
}

} // namespace

int node_poll() {
    if (poll_input) shell::uci_poll();
    if (abort_search && !shell::pondering) return 1;
    if (!shell::pondering && clock_now() >= hard_limit) {
        abort_search = 1;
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

void print_info(int depth, int score, const char* line_text) {
    double t = elapsed();
    // With no measurable time the rate is taken over one millisecond.
    double rate_time = t < 0.001 ? 0.001 : t;
    char st[16];
    score_text(score, st);
    printf("info depth %d time %d nodes %llu score %s nps %llu pv %s\n", depth, int(t * 1000),
           (unsigned long long)board::node_count, st,
           (unsigned long long)(double(board::node_count) / rate_time), line_text);
    fflush(stdout);
}

void begin_search(board::Position& root, int& first) {
    time_up = 0;
    abort_search = 0;
    // The root restarts the count when it builds its list; starting it here too
    // keeps a node cap from seeing the previous search's count.
    board::node_count = 0;
    clear_killers();
    if (first) clear_history();
    root.psq = eval::compute_psq(root);
    root.phase = eval::compute_phase(root);
    if (tt.data) {
        if (first) {
            tt_clear(tt);
            first = 0;
        }
        tt_new_search(tt);
    }
}

int run_search(board::Position& root, double budget, int limit) {
    begin_search(root, first_search);
    start_time = clock_now();
    hard_limit = start_time + 4 * budget;
    soft_easy = start_time + 0.064 * budget;
    soft_stable = start_time + 0.65 * budget;
    soft_changed = start_time + 2.5 * budget;

    board::dump_position(root);
    shell::log_write("DEPTH      TIME         NODES      KNPS    SCORE   PRINCIPAL VARIATION\n");
    shell::log_write("-----  --------  ------------  --------  -------   "
                     "-------------------------------------------------\n");

    // best_text is rewritten by every line the root or this loop prints; empty
    // means that nothing was printed by this search yet.
    board::best_text[0] = 0;
    char ponder_text[8] = "";
    char completed_best[8] = ""; // the best move of the last completed iteration
    char line_text[PV_LENGTH * 6 + 1];
    board::Move pv[PV_LENGTH] = {0};
    int result = 0;

    for (int it = 1, depth = 3;; it++, depth += 2) {
        int score = root_search(root, depth, -INFINITE_SCORE, INFINITE_SCORE, pv);
        if (pv[0] != easy_move) easy_move = 0;
        if (abort_search) break;
        result = score;

        double t = elapsed();
        board::pv_to_text(pv, line_text);
        strcpy(completed_best, board::best_text);
        // The ponder move must answer this line's first move, so a line of one
        // move leaves none.
        if (pv[0] && pv[1])
            board::move_to_text(pv[1], ponder_text);
        else
            ponder_text[0] = 0;
        shell::log_write("%5d  %8.1f  %12llu  %8.1f  %7.2f   %s\n", it, t,
                         (unsigned long long)board::node_count,
                         double(board::node_count) * 0.001 / (t + 0.01), score * 0.01, line_text);
        if (!silent) print_info(it, score, line_text);

        if (!time_up) {
            double now = clock_now();
            if ((it > 6 && easy_move && now >= soft_easy) ||
                (now > soft_stable && best_changes == 1) ||
                (now > soft_changed && best_changes > 1))
                time_up = 1;
        }
        if ((time_up && !shell::pondering) || score > MATE_FOUND || score < -MATE_FOUND ||
            it >= limit)
            break;
    }

    shell::log_write("Total move time %8.1f\n", elapsed());

    if (poll_input && (shell::pondering || limit == INFINITE_LIMIT)) {
        for (;;) {
            shell::uci_poll();
            if (abort_search || !shell::pondering) break;
            shell::input_wait(1);
        }
    }

    if (shell::log_file) {
        double rate = eval::etable_probes
                          ? double(eval::etable_hits) * 100.0 / double(eval::etable_probes)
                          : 0.0;
        shell::log_write("\nEtable statistics: %12llu hits  %12llu probes   Rate = %8.3f percent\n",
                         (unsigned long long)eval::etable_hits,
                         (unsigned long long)eval::etable_probes, rate);
    }

    // The answer is always a legal move of the root: the last printed line's
    // first move, or, when nothing was printed yet, the first legal move.
    char best[8];
    if (board::best_text[0] == 0) {
        board::Move m = first_legal_move(root);
        if (m)
            board::move_to_text(m, best);
        else
            strcpy(best, "0000");
    } else if (strcmp(board::best_text, "ZZZZ") == 0) {
        strcpy(best, "0000"); // no legal move: the protocol's null move
    } else {
        strcpy(best, board::best_text);
    }
    if (strcmp(best, completed_best) != 0) ponder_text[0] = 0;

    char answer[40];
    if (ponder_text[0])
        snprintf(answer, sizeof answer, "bestmove %s ponder %s\n", best, ponder_text);
    else
        snprintf(answer, sizeof answer, "bestmove %s\n", best);
    if (!silent) {
        fputs(answer, stdout);
        fflush(stdout);
    }
    shell::log_write("%s", answer);
    return result;
}

} // namespace search
