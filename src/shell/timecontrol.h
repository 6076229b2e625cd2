// Thinking time from the limits of `go`: a pure function of the limits, the
// side to move and the move overhead, so that its arithmetic can be checked
// without a clock.
#pragma once
#include <cstdint>

#include "search/limits.h"

namespace shell {

// The limits of one `go`, as read (seconds; a negative time already reads as 0).
struct GoLimits {
    double wtime = 0, btime = 0, winc = 0, binc = 0, movetime = 0;
    int movestogo = 0;
    int depth = 0; // iterations; 0 or less: none given
    int infinite = 0;
    // The clock of a side was given (a clock given as 0 is a clock with no time
    // left, not a search without a clock).
    int has_wtime = 0, has_btime = 0;
    uint64_t nodes = 0; // go nodes: stop at this many
    int mate = 0;       // go mate: a mate in this many moves is looked for
    // go searchmoves: the words words[searchmoves_at ...] that name root moves.
    int searchmoves_at = 0, searchmoves_words = 0;
};

// What a search is given from those limits.  Every limit of the `go` applies;
// the first one reached ends the search.
struct TimePlan {
    double budget;     // seconds the search aims at (its soft stops derive from it)
    double hard_limit; // seconds after which it stops at once
    int depth;         // iterations at most
    // The budget is the modern search's optimum under a clock, which its time
    // manager scales after each iteration (search/modern/time_manager.h).
    bool managed;
    // A move time alone (no clock): the front end asked for an answer after
    // that long, so a search that keeps its own time spends all of it.
    bool fixed;
};

// Move Overhead: the time a move takes to reach the front end's clock after the
// answer, which the engine cannot see.  In milliseconds, as the option gives it.
constexpr int DEFAULT_MOVE_OVERHEAD_MS = 10;
constexpr int MAX_MOVE_OVERHEAD_MS = 5000;

// The plan for side (0 white, 1 black) to move; overhead in seconds.  Under a
// clock a search of a kind with a time manager (the modern one) takes its
// optimum and maximum; the classic search, and every search given only a move
// time, the budget rules.
TimePlan plan_time(const GoLimits& g, int side, double overhead,
                   search::SearchKind kind = search::SearchKind::classic);

// Takes seconds already spent on this go (before the search could start)
// off the plan's budget and hard limit, neither below 0.
void spend_before(TimePlan& plan, double seconds);

} // namespace shell
