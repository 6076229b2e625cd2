// When a search under a clock stops between iterations: what the driver
// keeps of its iterations for the stop rules, and the budget rules that the
// classic search always follows (and the modern one when no clock governs).
// The limits within an iteration are the driver's hard limit and the polls of
// search/noderules.h.
#pragma once
#include "board/position.h"
#include "search/limits.h"
#include "search/worker.h"

namespace search {

// A time manager's plan from the clock, in seconds: the optimum the search
// aims at, the maximum it never passes.
struct ClockPlan {
    double optimum;
    double maximum;
};

// What the stop rules know of the iterations so far.
struct IterationClock {
    double start;          // the search's start (core::now_seconds)
    double budget;         // limits.budget: seconds the search aims at
    double maximum;        // limits.hard_limit
    bool managed;          // limits.clock_managed: a clock's optimum, to be scaled
    bool fixed;            // limits.fixed_time: a move time the front end fixed
    double last_end;       // when the last completed iteration ended
    double last_length;    // how long it took
    board::Move last_best; // its best move
    int stable;            // iterations since the best move last changed
    int last_score;
    int score_drop; // the score before the last iteration less its own
    int completed;  // iterations completed
};

void clock_begin(IterationClock& c, const SearchLimits& limits, double start);

// Records a completed iteration that ended at now with score and best move
// best; changes is the worker's count of moves that became best in it (a
// best move that changed and came back is no stable one).
void clock_record(IterationClock& c, int score, board::Move best, int changes, double now);

// The budget rules: an easy move from the iteration after EASY_MOVE_ITERATION
// on, a best move that stayed and one that kept changing each end the search
// at their share of the budget.
bool budget_rules_stop(const IterationClock& c, const Worker& w, int iteration, double now);

// The share of the last iteration's root nodes (RootMove::nodes) that went to
// best; 1 when none were counted.
double best_move_share(const Worker& w, board::Move best);

} // namespace search
