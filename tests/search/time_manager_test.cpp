// The modern search's time manager: its optimum and maximum stay inside
// every clock (fast ones and one move to go included), the soft limit grows
// with doubt and shrinks with a settled search, and the stop after an
// iteration follows it, the maximum and the forced answer.  Pure arithmetic
// on a worker's root list: no search runs here.
#include <gtest/gtest.h>

#include "search/modern/params.h"
#include "search/modern/time_manager.h"
#include "shell/timecontrol.h"

namespace {

using search::ClockPlan;

ClockPlan clock_plan(double time, double inc, int movestogo, double overhead) {
    ClockPlan p;
    EXPECT_EQ(search::modern::clock_plan(time, inc, movestogo, overhead, p),
              search::modern::TM_ENABLED);
    return p;
}

TEST(ModernClock, WorkedExamples) {
    struct Case {
        const char* name;
        double time, inc;
        int movestogo;
        double overhead, optimum, maximum;
    } cases[] = {
        // (10 + 24 increments - 25 overheads) / 25; at most four 25ths of the usable clock.
        {"10+0.1", 10, 0.1, 0, 0.01, (10 + 2.4 - 0.25) / 25, 0.16 * (10 - 0.015)},
        // Forty moves to go: the maximum is four fortieths of the usable clock.
        {"60+0, 40 to go", 60, 0, 40, 0.01, (60 - 0.4) / 40, 0.1 * (60 - 0.015)},
        // One move to go: all of the clock is the horizon's, the maximum caps it.
        {"one move to go", 1, 0, 1, 0.01, 0.8 * 0.985, 0.8 * 0.985},
        // An overhead that eats the horizon: the floor, a hundredth of the clock.
        {"overhead beyond the horizon", 10, 0, 0, 1, 0.01 * 8.995, 0.05 * 8.995},
        {"no time left", 0, 0, 0, 0.01, 0, 0},
        {"a negative clock", -2, 0.1, 0, 0.01, 0, 0},
        // At most fifty moves to go count, in floating point.
        {"the largest count of moves to go", 100, 0, 2147483647, 0, 2, 0.08 * 99.995},
    };
    for (const Case& c : cases) {
        const ClockPlan p = clock_plan(c.time, c.inc, c.movestogo, c.overhead);
        EXPECT_NEAR(p.optimum, c.optimum, 1e-9) << c.name;
        EXPECT_NEAR(p.maximum, c.maximum, 1e-9) << c.name;
    }
}

// Over a grid of clocks, increments, moves to go and overheads: the maximum
// leaves the overhead and the margin on the clock, the optimum is no more
// than the maximum, and more time on the clock never means less of either.
TEST(ModernClock, StaysInsideEveryClock) {
    const double times[] = {0, 0.003, 0.012, 0.05, 0.2, 1, 5, 60, 3600};
    const double incs[] = {0, 0.001, 0.01, 0.1, 2, 30};
    const int to_go[] = {0, 1, 2, 5, 40, 1000};
    const double overheads[] = {0, 0.01, 0.1, 5};
    for (double inc : incs)
        for (int mtg : to_go)
            for (double overhead : overheads) {
                ClockPlan before = {0, 0};
                for (double time : times) {
                    const ClockPlan p = clock_plan(time, inc, mtg, overhead);
                    const double usable =
                        std::max(time - overhead - search::modern::TM_SAFETY_MARGIN, 0.0);
                    const auto where = ::testing::Message()
                                       << "time " << time << " inc " << inc << " to go " << mtg
                                       << " overhead " << overhead;
                    EXPECT_GE(p.optimum, 0) << where;
                    EXPECT_LE(p.optimum, p.maximum) << where;
                    EXPECT_LE(p.maximum, usable + 1e-12) << where;
                    EXPECT_GE(p.optimum, before.optimum - 1e-12) << where;
                    EXPECT_GE(p.maximum, before.maximum - 1e-12) << where;
                    before = p;
                }
            }
}

// Only the modern search under a clock takes the manager's plan; a move time
// alone is fixed, and a move time below the clock's maximum caps it.
TEST(ModernClock, PlanOfGo) {
    const auto modern = search::SearchKind::modern;
    shell::GoLimits movetime = {.movetime = 1};
    shell::TimePlan p = shell::plan_time(movetime, 0, 0.01, modern);
    EXPECT_FALSE(p.managed);
    EXPECT_TRUE(p.fixed);
    EXPECT_NEAR(p.budget, 0.99, 1e-12);
    EXPECT_NEAR(p.hard_limit, 0.99, 1e-12);
    shell::GoLimits infinite = {.wtime = 10, .infinite = 1, .has_wtime = 1};
    EXPECT_FALSE(shell::plan_time(infinite, 0, 0.01, modern).managed);

    shell::GoLimits clock = {.wtime = 10, .winc = 0.1, .has_wtime = 1};
    EXPECT_FALSE(shell::plan_time(clock, 0, 0.01).managed);
    p = shell::plan_time(clock, 0, 0.01, modern);
    // While the manager is off the modern search keeps the budget rules.
    EXPECT_EQ(p.managed, search::modern::TM_ENABLED);
    if (!search::modern::TM_ENABLED) GTEST_SKIP() << "the time manager is off (TM_ENABLED)";
    EXPECT_NEAR(p.budget, clock_plan(10, 0.1, 0, 0.01).optimum, 1e-12);
    EXPECT_NEAR(p.hard_limit, clock_plan(10, 0.1, 0, 0.01).maximum, 1e-12);

    shell::GoLimits both = {.wtime = 10, .winc = 0.1, .movetime = 0.3, .has_wtime = 1};
    p = shell::plan_time(both, 0, 0.01, modern);
    EXPECT_TRUE(p.managed);
    EXPECT_FALSE(p.fixed);
    EXPECT_NEAR(p.hard_limit, 0.29, 1e-12);
    EXPECT_LE(p.budget, p.hard_limit);
}

TEST(ModernClock, SoftScaleFollowsDoubt) {
    using search::modern::soft_scale;
    const double settled = soft_scale(20, 0.95, -30);
    const double plain = soft_scale(4, 0.5, 0);
    const double doubtful = soft_scale(0, 0.1, 80);
    EXPECT_LT(settled, 1.0);
    EXPECT_LT(settled, plain);
    EXPECT_LT(plain, doubtful);
    // Each factor on its own moves the scale its way.
    EXPECT_GT(soft_scale(0, 0.5, 0), soft_scale(1, 0.5, 0));
    EXPECT_GT(soft_scale(3, 0.3, 0), soft_scale(3, 0.7, 0));
    EXPECT_GT(soft_scale(3, 0.5, 25), soft_scale(3, 0.5, 0));
    // A fall beyond the cap, a share outside [0, 1] and a count below zero are clamped.
    EXPECT_DOUBLE_EQ(soft_scale(3, 0.5, 10000), soft_scale(3, 0.5, 1000));
    EXPECT_DOUBLE_EQ(soft_scale(3, 1.5, 0), soft_scale(3, 1.0, 0));
    EXPECT_DOUBLE_EQ(soft_scale(-4, 0.5, 0), soft_scale(0, 0.5, 0));
}

// The stop after an iteration, on a root of two moves whose nodes say how
// settled the search is.
TEST(ModernClock, StopAfterAnIteration) {
    std::unique_ptr<search::Worker> w = search::make_worker();
    const board::Move best = 1, other = 2;
    w->root_count = 2;
    w->root_list[0] = {best, 0, {}, 900};
    w->root_list[1] = {other, 0, {}, 100};
    w->easy_move = 0;
    w->best_changes = 1;

    search::IterationClock c = {};
    c.start = 100;
    c.budget = 1.0;
    c.maximum = 4.0;
    c.managed = true;
    c.stable = 10;
    c.last_length = 0.1;
    const double settled = search::modern::soft_scale(10, 0.9, 0);
    ASSERT_LT(settled, 1.0);
    using search::modern::time_up;
    EXPECT_FALSE(time_up(c, *w, 10, best, 100 + 0.95 * settled));
    EXPECT_TRUE(time_up(c, *w, 10, best, 100 + 1.05 * settled));
    // Before the scaling begins the optimum itself is the limit.
    EXPECT_FALSE(time_up(c, *w, search::modern::TM_SCALE_ITERATION - 1, best, 100 + 0.99));
    EXPECT_TRUE(time_up(c, *w, search::modern::TM_SCALE_ITERATION - 1, best, 100 + 1.01));
    // An unsettled search goes on past the optimum, but not into an
    // iteration that the maximum would cut.
    c.stable = 0;
    w->root_list[0].nodes = 200;
    w->root_list[1].nodes = 800;
    EXPECT_FALSE(time_up(c, *w, 10, best, 101.5));
    c.last_length = 1.5;
    EXPECT_TRUE(time_up(c, *w, 10, best, 101.5));
    // One move to search: answered after the first iteration.
    c.last_length = 0.001;
    w->root_count = 1;
    EXPECT_TRUE(time_up(c, *w, 1, best, 100.001));
    // Without a clock's optimum the budget rules stop a stable move at 0.65
    // budgets whatever the nodes say.
    w->root_count = 2;
    c.managed = false;
    EXPECT_FALSE(time_up(c, *w, 10, best, 100.6));
    EXPECT_TRUE(time_up(c, *w, 10, best, 100.7));
    // A fixed move time is spent to the hard limit, settled or not, an easy
    // move too; a forced answer still comes after the first iteration.
    c.fixed = true;
    w->easy_move = 1;
    EXPECT_FALSE(time_up(c, *w, 30, best, 100.99));
    w->root_count = 1;
    EXPECT_TRUE(time_up(c, *w, 1, best, 100.001));
}

} // namespace
