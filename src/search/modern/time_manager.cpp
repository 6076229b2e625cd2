// The modern search's time manager.
#include "search/modern/time_manager.h"

#include <algorithm>

#include "search/modern/params.h"

namespace search::modern {

bool clock_plan(double time, double inc, int movestogo, double overhead, ClockPlan& plan) {
    time = std::max(time, 0.0);
    inc = std::max(inc, 0.0);
    overhead = std::max(overhead, 0.0);
    // In floating point: the largest count of moves to go must not wrap.
    const double horizon =
        movestogo > 0 ? std::min(double(movestogo), double(TM_HORIZON_MAX)) : double(TM_HORIZON);
    // What may be spent on this move at most: the clock less the time the
    // answer takes to reach the front end, and a margin for a busy machine.
    const double usable = std::max(time - overhead - TM_SAFETY_MARGIN, 0.0);
    // Every move to come brings its increment and costs its overhead.
    const double left = time + inc * (horizon - 1) - overhead * horizon;
    const double optimum = std::max(left / horizon, TM_OPTIMUM_FLOOR_SHARE * usable);
    const double share = std::min(TM_MAX_CLOCK_SHARE, TM_MAX_SHARE_MOVES / horizon);
    plan.maximum = std::min(TM_MAX_OPTIMUMS * optimum, share * usable);
    plan.optimum = std::min(optimum, plan.maximum);
    return TM_ENABLED;
}

double soft_scale(int stable, double share, int score_drop) {
    const double steady = TM_STABILITY[std::min(std::max(stable, 0), TM_STABILITY_ENTRIES - 1)];
    const double nodes = (TM_NODE_BASE - std::clamp(share, 0.0, 1.0)) * TM_NODE_SCALE;
    const double fall = std::clamp(1.0 + TM_FALL_PER_CP * score_drop, TM_FALL_MIN, TM_FALL_MAX);
    return steady * nodes * fall;
}

bool time_up(const IterationClock& c, const Worker& w, int iteration, board::Move best,
             double now) {
    // A forced answer needs no more thought than the first iteration's.
    if ((c.managed || c.fixed) && w.root_count <= 1) return true;
    // A fixed move time is spent to its end: the hard limit stops the search.
    if (c.fixed) return false;
    if (!c.managed) return budget_rules_stop(c, w, iteration, now);
    const double spent = now - c.start;
    if (iteration > TM_EASY_MOVE_ITERATION && w.easy_move &&
        spent >= TM_EASY_MOVE_OPTIMUMS * c.budget)
        return true;
    double soft = c.budget;
    if (iteration >= TM_SCALE_ITERATION)
        soft *= soft_scale(c.stable, best_move_share(w, best), c.score_drop);
    if (spent >= std::min(soft, c.maximum)) return true;
    // An iteration that would be cut at the maximum is not begun.
    return spent + TM_ITERATION_GROWTH * c.last_length > c.maximum;
}

} // namespace search::modern
