// Iterative deepening, the shared search state and the search output.
#pragma once
#include <cstdint>

#include "board/move.h"
#include "board/position.h"

namespace search {

extern int abort_search;
extern int time_up;
extern board::Move easy_move;
extern int best_changes;
extern int first_search;
extern int quiet_root; // set by the book builder: the root prints no info lines
extern int silent;     // run_search writes nothing to standard output (benchmarks)
extern double start_time, hard_limit, soft_easy, soft_stable, soft_changed;
extern uint32_t poll_counter;
// 1 (the engine): the search serves the input at its polls and a ponder or
// infinite search waits for the front end.  Tools and harnesses that have no
// front end clear it; the clock is still read at every poll.
extern int poll_input;
// Node cap for harnesses (0 = none): the search aborts once node_count reaches it.
// The engine itself never sets it.
extern uint64_t node_limit;

// Searches root with a time budget (seconds) and an iteration limit, prints the
// info lines and bestmove; returns the score of the last completed iteration.
int run_search(board::Position& root, double budget, int limit);

// The per-search reset that precedes the first iteration: flags, killers, the
// history while first is set, the root's incremental evaluation fields, and the
// table (cleared while first is set, which then clears first; new generation).
void begin_search(board::Position& root, int& first);

// The slow half of node_entry: the input poll and the clock.
int node_poll();

// Node entry shared by every search routine: counts the node and, every 65,536
// nodes, polls the input and the clock.  Returns 1 when the node must return 0.
inline int node_entry() {
    if ((++poll_counter & 0xFFFF) == 0 && node_poll()) return 1;
    if (node_limit != 0 && board::node_count >= node_limit) {
        abort_search = 1;
        return 1;
    }
    return 0;
}

// "cp N" or "mate N".
void score_text(int score, char* out);

// Prints one info line for a search at `depth` plies with the line's text.
void print_info(int depth, int score, const char* line_text);

} // namespace search
