// The seam between the shared driver and the two searches: what one search
// gives the driver and the helper threads, and the one function that picks
// it for a search.  Each search's depth units (the classic search's
// half-plies, the modern search's plies) stay behind its calls: the driver
// and the helpers count iterations only.
#pragma once
#include "board/position.h"
#include "search/limits.h"
#include "search/root_loop.h"
#include "search/time_rules.h"
#include "search/worker.h"

namespace search {

struct SearchCalls {
    // Readies the search's own state after begin_search.
    void (*begin)(Worker& w, const SearchLimits& limits);
    // One iteration (1, 2, ...) of the root, previous being the last one's
    // score; pv receives the best line.  0 when the search was stopped.
    int (*iteration)(Worker& w, board::Position& root, int iteration, int previous,
                     board::Move* pv);
    // How it orders and searches the root's moves, for the shared loops of
    // the MultiPV lines and of the book builder's candidates.
    const RootMoveSearch* root_moves;
    // Under a clock (time and inc seconds, movestogo moves to go, 0 or less
    // for none, and an overhead of seconds a move): the search's own plan,
    // when it has a time manager; false leaves the caller's budget rules.
    bool (*clock_plan)(double time, double inc, int movestogo, double overhead, ClockPlan& plan);
    // After a completed iteration with best move best (recorded in c):
    // whether the search stops, by the search's own time rules.
    bool (*time_up)(const IterationClock& c, const Worker& w, int iteration, board::Move best,
                    double now);
};

// The calls of the search kind a search runs; chosen once per search.
const SearchCalls& search_calls(SearchKind kind);

// Empties every search's histories (a fresh search, a new game), whichever
// kind runs: each search keeps its own in the worker.
void forget_histories(Worker& w);

} // namespace search
