// The modern search's time manager: an optimum and a maximum from the clock,
// and after each iteration a soft limit, the optimum scaled by how settled
// the search is.  Its constants are the TM_ ones of search/modern/params.h.
#pragma once
#include "board/position.h"
#include "search/time_rules.h"
#include "search/worker.h"

namespace search::modern {

// The plan for a side with time and inc seconds on its clock, movestogo moves
// to the next control (0 or less: none given) and an overhead of seconds a
// move.  The maximum stays inside the clock however short it is.  True
// when the search plans its clock itself (TM_ENABLED).
bool clock_plan(double time, double inc, int movestogo, double overhead, ClockPlan& plan);

// The factor on the optimum after an iteration: the best move has stayed for
// stable iterations, took share of the root nodes, and the score fell by
// score_drop centipawns (negative: rose).
double soft_scale(int stable, double share, int score_drop);

// After a completed iteration (recorded in c): whether the search stops.
// A fixed move time is spent to its end (a forced answer excepted); without
// a clock's optimum or a fixed move time the budget rules decide.
bool time_up(const IterationClock& c, const Worker& w, int iteration, board::Move best, double now);

} // namespace search::modern
