/*
 * Turns search progress and final answers into UCI lines on standard output, with a copy of the
 * finished results in the log. A search reaches print_report through uci_reporter, while
 * print_answer writes the closing bestmove. A book move needs no search: print_book_answer writes
 * an info line of similar shape itself, then hands a made-up result to print_answer so both paths
 * end alike. Scores on both paths go through score_field, so the win/draw/loss setting affects
 * them equally.
 */
#include "shell/report.h"

#include <cstdio>
#include <cstring>

#include "board/move.h"
#include "core/log.h"
#include "search/driver.h"
#include "search/tablebase.h"
#include "search/wdl.h"
#include "shell/options.h"
#include "shell/uci.h"

namespace shell {

namespace {

void report_to_uci(void*, const search::SearchReport& r) {
    print_report(r);
}

// The score as the info line shows it: "cp N" or "mate N", and with
// UCI_ShowWDL on its win/draw/loss figures after it, by the model of the
// evaluation that scored (network: the network's).
void score_field(int score, int material, bool table_outcome, bool network, char* out, size_t cap) {
    char text[16];
    search::score_text(score, text);
    // Relaxed order is enough because the flag guards no other data; a change during a search
    // simply shows from a later line on.
    if (!show_wdl_option.load(std::memory_order_relaxed)) {
        snprintf(out, cap, "%s", text);
        return;
    }
    search::Wdl wdl = search::wdl_of_report(score, material, table_outcome, network);
    snprintf(out, cap, "%s wdl %d %d %d", text, wdl.win, wdl.draw, wdl.loss);
}

} // namespace

const search::Reporter uci_reporter = {report_to_uci, nullptr};

void print_report(const search::SearchReport& r) {
    // A report with currmove set carries only that move and its number; the score and line fields
    // are not read.
    if (r.currmove) {
        char move[8];
        board::move_to_text(r.currmove, move, castles_as_rook_capture());
        char text[64];
        snprintf(text, sizeof text, "info currmove %s currmovenumber %d\n", move, r.currmovenumber);
        fputs(text, stdout);
        fflush(stdout);
        return;
    }
    // Six characters a move, as in "e7e8q" and a space, plus the terminator.
    char line[search::PV_LENGTH * 6 + 1];
    board::pv_to_text(r.pv, line, castles_as_rook_capture());
    char score[40];
    score_field(r.score, r.material, r.table_outcome, r.network, score, sizeof score);
    // With no measurable time the rate is taken over one millisecond.
    double rate_time = r.time < 0.001 ? 0.001 : r.time;
    char text[sizeof line + 256];
    char place[24] = "";
    if (r.multipv > 0) snprintf(place, sizeof place, " multipv %d", r.multipv);
    // The table probes are told while tables are open.
    char probes[32] = "";
    if (search::tables.largest > 0)
        snprintf(probes, sizeof probes, " tbhits %llu", (unsigned long long)r.tbhits);
    // The printed time is cut to whole milliseconds but the rate is not taken from it: 500 nodes
    // in 0.0004 s give time 0 and nps 500000.
    snprintf(
        text, sizeof text,
        "info depth %d seldepth %d%s time %d nodes %llu score %s nps %llu hashfull %d%s pv %s\n",
        r.depth, r.seldepth, place, int(r.time * 1000), (unsigned long long)r.nodes, score,
        (unsigned long long)(double(r.nodes) / rate_time), r.hashfull, probes, line);
    fputs(text, stdout);
    fflush(stdout);
    // Only completed reports get a log row. Adding 0.01 s keeps its rate finite, so those 500
    // nodes would log as 48.1 thousand per second.
    if (r.completed)
        core::log_write("%5d  %8.1f  %12llu  %8.1f  %7.2f   %s\n", r.depth, r.time,
                        (unsigned long long)r.nodes, double(r.nodes) * 0.001 / (r.time + 0.01),
                        r.score * 0.01, line);
}

// The heading's column widths match the row format in print_report (5, 8, 12, 8, 7), so change
// them together.
void log_search_start(const board::Position& root) {
    board::dump_position(root);
    core::log_write("DEPTH      TIME         NODES      KNPS    SCORE   PRINCIPAL VARIATION\n");
    core::log_write("-----  --------  ------------  --------  -------   "
                    "-------------------------------------------------\n");
}

void print_answer(const search::SearchResult& r, bool quiet) {
    char best[8] = "0000"; // the protocol's null move: no legal move
    char ponder[8];
    if (r.best) board::move_to_text(r.best, best, castles_as_rook_capture());
    // The longest answer is 32 characters, with two moves of 7, so 40 bytes hold it.
    char answer[40];
    if (r.ponder) {
        board::move_to_text(r.ponder, ponder, castles_as_rook_capture());
        snprintf(answer, sizeof answer, "bestmove %s ponder %s\n", best, ponder);
    } else {
        snprintf(answer, sizeof answer, "bestmove %s\n", best);
    }
    // Quiet silences standard output only; the log still receives the answer.
    if (!quiet) {
        // A fault of the engine that the last check mended (search/answer.h).
        if (r.fault != search::AnswerFault::none)
            printf("info string the search's answer failed its check (%s): answered with a "
                   "legal move instead\n",
                   r.fault == search::AnswerFault::best_illegal ? "not a legal move"
                                                                : "an illegal ponder move");
        fputs(answer, stdout);
        fflush(stdout);
    }
    core::log_write("%s", answer);
}

// The line must have at least two entries: the second becomes the ponder move, and a zero there
// leaves it out.
void print_book_answer(const board::Move* line, int value, int material, bool network,
                       double time) {
    char score[16];
    search::score_text(value, score);
    char shown[40];
    score_field(value, material, false, network, shown, sizeof shown);
    char move[8];
    board::move_to_text(line[0], move);
    char book_line[search::PV_LENGTH * 6 + 8];
    board::pv_to_text(line, book_line);
    size_t len = strlen(book_line);
    if (len > 0) book_line[len - 1] = '\0'; // the space after the last move
    // No search ran: depth 1 and no nodes, the score right after the depth.
    char text[2 * sizeof book_line];
    int n = snprintf(text, sizeof text, "info depth 1 score %s time %d nodes 0 pv %s\n", shown,
                     int(time * 1000), move);
    // Starts at n, over the first line's terminator, so both lines leave in one write.
    snprintf(text + n, sizeof text - size_t(n), "info string book move %s score %s book line %s\n",
             move, score, book_line);
    fputs(text, stdout);
    fflush(stdout);
    core::log_write("%s", text);
    search::SearchResult answer{};
    answer.best = line[0];
    answer.ponder = line[1];
    print_answer(answer, false);
}

} // namespace shell
