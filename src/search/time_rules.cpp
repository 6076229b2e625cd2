// The iterations' record for the stop rules, and the budget rules.
#include "search/time_rules.h"

namespace search {

namespace {

// The budget rules' soft stops, in budgets from the start: an easy move, a
// best move that stayed, one that kept changing.
constexpr double EASY_MOVE_BUDGETS = 0.064;
constexpr double STABLE_BUDGETS = 0.65;
constexpr double CHANGED_BUDGETS = 2.5;
constexpr int EASY_MOVE_ITERATION = 6;

} // namespace

void clock_begin(IterationClock& c, const SearchLimits& limits, double start) {
    c = IterationClock{};
    c.start = start;
    c.budget = limits.budget;
    c.maximum = limits.hard_limit;
    c.managed = limits.clock_managed;
    c.fixed = limits.fixed_time;
    c.last_end = start;
}

void clock_record(IterationClock& c, int score, board::Move best, int changes, double now) {
    c.stable = c.completed > 0 && best == c.last_best && changes <= 1 ? c.stable + 1 : 0;
    c.score_drop = c.completed > 0 ? c.last_score - score : 0;
    c.last_score = score;
    c.last_best = best;
    c.last_length = now - c.last_end;
    c.last_end = now;
    c.completed++;
}

bool budget_rules_stop(const IterationClock& c, const Worker& w, int iteration, double now) {
    const double spent = now - c.start;
    return (iteration > EASY_MOVE_ITERATION && w.easy_move &&
            spent >= EASY_MOVE_BUDGETS * c.budget) ||
           (spent > STABLE_BUDGETS * c.budget && w.best_changes == 1) ||
           (spent > CHANGED_BUDGETS * c.budget && w.best_changes > 1);
}

double best_move_share(const Worker& w, board::Move best) {
    uint64_t all = 0, mine = 0;
    for (int i = 0; i < w.root_count; i++) {
        all += w.root_list[i].nodes;
        if (w.root_list[i].move == best) mine = w.root_list[i].nodes;
    }
    return all ? double(mine) / double(all) : 1.0;
}

} // namespace search
