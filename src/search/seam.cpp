// The one choice of the search kind: each kind's calls, as its folder
// declares them, and what a fresh search asks of every kind.
#include "search/seam.h"

#include "search/classic/ordering.h"
#include "search/classic/root.h"
#include "search/modern/histories.h"
#include "search/modern/modern.h"
#include "search/modern/time_manager.h"

namespace search {

namespace {

// The classic search keeps the budget rules whatever governs its time.
bool classic_clock_plan(double, double, int, double, ClockPlan&) {
    return false;
}

bool classic_time_up(const IterationClock& c, const Worker& w, int iteration, board::Move,
                     double now) {
    return budget_rules_stop(c, w, iteration, now);
}

constexpr SearchCalls CLASSIC = {classic::begin, classic::iteration, &classic::ROOT_MOVES,
                                 classic_clock_plan, classic_time_up};
constexpr SearchCalls MODERN = {modern::begin, modern::iteration, &modern::ROOT_MOVES,
                                modern::clock_plan, modern::time_up};

} // namespace

const SearchCalls& search_calls(SearchKind kind) {
    return kind == SearchKind::modern ? MODERN : CLASSIC;
}

void forget_histories(Worker& w) {
    classic::clear_history(w.classic.history);
    modern::clear_histories(w.modern.history);
}

} // namespace search
