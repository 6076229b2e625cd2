// Thinking time: turns the limits of `go` into a budget, a hard limit and an
// iteration limit.  The driver derives its soft stops from the budget and stops
// at once at the hard limit.
#include "shell/timecontrol.h"

#include "search/seam.h"

namespace shell {

namespace {

constexpr double FOREVER = 31622400.0; // 366 days: depth-limited and infinite searches
constexpr int INFINITE_LIMIT = 100;
constexpr int CLOCK_LIMIT = 99; // a backstop only; the clock ends these searches
constexpr double MIN_BUDGET = 0.005;
constexpr double NO_INCREMENT = 0.00001;
// Under a clock the search may run on to four budgets when its best move keeps
// changing, but never closer to the flag than the overhead and this margin: the
// answer still has to be printed and read, on a machine that may be busy.
constexpr double HARD_BUDGETS = 4;
constexpr double SAFETY_MARGIN = 0.005;

// A clock can be reported below zero by a front end that lets the flag fall; it
// means no time left.
inline double non_negative(double t) {
    return t > 0 ? t : 0;
}

inline double at_least(double t, double floor) {
    return t > floor ? t : floor;
}

inline double at_most(double t, double ceiling) {
    return t < ceiling ? t : ceiling;
}

// The overhead comes off a stretch of thinking time, but never more than half
// of it: an overhead set far too high must not leave a search with nothing.
inline double less_overhead(double t, double overhead) {
    return at_least(t - overhead, 0.5 * t);
}

// The budget the clock grants: a share of what is left, with most of the
// increment, and never more than a fifth of the clock.
double clock_budget(double own_time, double own_inc, int movestogo) {
    if (movestogo != 0) {
        // A negative count is nonsense from the front end; -5 would divide by zero.
        // The count is added in floating point: the largest int plus five wraps.
        double moves = movestogo > 0 ? movestogo : 0;
        return at_least(own_time / (moves + 5), MIN_BUDGET);
    }
    double rest = non_negative(own_time - own_inc);
    double goal =
        own_inc <= NO_INCREMENT ? 0.9 * own_inc + rest * 0.025 : 0.9 * own_inc + rest / 30;
    goal = at_most(goal, 0.2 * own_time);
    return at_least(goal, MIN_BUDGET);
}

} // namespace

TimePlan plan_time(const GoLimits& g, int side, double overhead, search::SearchKind kind) {
    TimePlan plan;
    plan.managed = false;
    plan.fixed = false;
    overhead = non_negative(overhead);
    // A node or mate limit alone searches until it is met (or stopped), like
    // an infinite search that answers by itself.
    const bool open_ended = g.infinite || g.nodes > 0 || g.mate > 0;
    if (g.depth > 0)
        plan.depth = g.depth;
    else
        plan.depth = open_ended ? INFINITE_LIMIT : CLOCK_LIMIT;

    // An infinite search ends when the front end says so; no clock ends it.
    const bool clock = !g.infinite && (side == 0 ? g.has_wtime : g.has_btime);
    const double movetime = g.infinite ? 0 : non_negative(g.movetime);
    if (!clock && movetime == 0) {
        if (open_ended || g.depth > 0) {
            plan.budget = plan.hard_limit = FOREVER;
        } else {
            // Nothing to go by: a very short search.
            plan.budget = MIN_BUDGET;
            plan.hard_limit = HARD_BUDGETS * MIN_BUDGET;
        }
        return plan;
    }

    plan.budget = plan.hard_limit = FOREVER;
    if (movetime > 0) {
        // The move time is the time to answer in: the search aims at all of it
        // that the overhead leaves and stops there.
        plan.budget = plan.hard_limit = less_overhead(movetime, overhead);
        plan.fixed = !clock;
    }
    if (clock) {
        double own_time = non_negative(side == 0 ? g.wtime : g.btime);
        double own_inc = non_negative(side == 0 ? g.winc : g.binc);
        search::ClockPlan clock_plan;
        if (search::search_calls(kind).clock_plan(own_time, own_inc, g.movestogo, overhead,
                                                  clock_plan)) {
            plan.budget = at_most(plan.budget, clock_plan.optimum);
            plan.hard_limit = at_most(plan.hard_limit, clock_plan.maximum);
            plan.budget = at_most(plan.budget, plan.hard_limit);
            plan.managed = true;
            return plan;
        }
        double budget = less_overhead(clock_budget(own_time, own_inc, g.movestogo), overhead);
        double hard =
            at_most(HARD_BUDGETS * budget, non_negative(own_time - overhead - SAFETY_MARGIN));
        plan.budget = at_most(plan.budget, at_most(budget, hard));
        plan.hard_limit = at_most(plan.hard_limit, hard);
    }
    return plan;
}

void spend_before(TimePlan& plan, double seconds) {
    seconds = non_negative(seconds);
    plan.budget = non_negative(plan.budget - seconds);
    plan.hard_limit = non_negative(plan.hard_limit - seconds);
}

} // namespace shell
