// Iterative deepening, the shared search state and the search output.
#pragma once
#include <cstdint>

#include "board/position.h"

namespace search {

extern int abort_search;
extern int time_up;
extern board::Move easy_move;
extern int best_changes;
extern int first_search;
extern int quiet_root;  // set by the book builder: the root prints no info lines
extern double start_time, hard_limit, soft_easy, soft_stable, soft_changed;
extern uint32_t poll_counter;

// Searches root with a time budget (seconds) and an iteration limit, prints the
// info lines and bestmove; returns the score of the last completed iteration.
int run_search(board::Position& root, double budget, int limit);

// Node entry shared by every search routine: counts the node and, every 65,536
// nodes, polls the input and the clock.  Returns 1 when the node must return 0.
int node_entry();

// "cp N" or "mate N".
void score_text(int score, char* out);

} // namespace search
