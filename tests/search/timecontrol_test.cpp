// Thinking time from the limits of `go`: the budget formula's worked examples,
// the hard limit under a clock and under a move time, the move overhead, and
// limits that combine.  Pure arithmetic: no clock runs here.
#include <gtest/gtest.h>

#include "shell/timecontrol.h"

namespace {

constexpr double FOREVER = 31622400;

struct Case {
    const char* name;
    shell::GoLimits g;
    int side;
    double overhead; // seconds
    double budget, hard_limit;
    int depth;
};

void check(const Case& c) {
    shell::TimePlan plan = shell::plan_time(c.g, c.side, c.overhead);
    EXPECT_NEAR(plan.budget, c.budget, 1e-9) << c.name;
    EXPECT_NEAR(plan.hard_limit, c.hard_limit, 1e-9) << c.name;
    EXPECT_EQ(plan.depth, c.depth) << c.name;
    // Whatever the limits, the search never aims past the point where it must stop.
    EXPECT_LE(plan.budget, plan.hard_limit) << c.name;
}

// The clock's budget formula, without overhead: a thirtieth (a fortieth without
// increment) of what is left beyond the increment, nine tenths of the
// increment, at most a fifth of the clock; the hard limit at four budgets.
TEST(TimeAllocation, ClockBudgetAndItsHardLimit) {
    const Case cases[] = {
        {"sudden death", {.wtime = 60, .has_wtime = 1}, 0, 0, 1.5, 6, 99},
        {"with increment",
         {.wtime = 60, .winc = 2, .has_wtime = 1},
         0,
         0,
         1.8 + 58.0 / 30,
         4 * (1.8 + 58.0 / 30),
         99},
        {"increment above the clock: capped at a fifth",
         {.wtime = 1, .winc = 5, .has_wtime = 1},
         0,
         0,
         0.2,
         0.8,
         99},
        {"moves to go", {.wtime = 100, .movestogo = 20, .has_wtime = 1}, 0, 0, 4, 16, 99},
        {"moves to go that cancels the added five",
         {.wtime = 50, .movestogo = -5, .has_wtime = 1},
         0,
         0,
         10,
         40,
         99},
        {"the largest count of moves to go: the floor, no overflow",
         {.wtime = 100, .movestogo = 2147483647, .has_wtime = 1},
         0,
         0,
         0.005,
         0.02,
         99},
        {"an increment of 0.00001 s is none",
         {.wtime = 40, .winc = 0.00001, .has_wtime = 1},
         0,
         0,
         0.9 * 0.00001 + (40 - 0.00001) * 0.025,
         4 * (0.9 * 0.00001 + (40 - 0.00001) * 0.025),
         99},
        {"black uses its own clock",
         {.wtime = 600, .btime = 40, .winc = 30, .has_wtime = 1, .has_btime = 1},
         1,
         0,
         1.0,
         4.0,
         99},
        {"black with increment",
         {.wtime = 1, .btime = 60, .binc = 2, .has_wtime = 1, .has_btime = 1},
         1,
         0,
         1.8 + 58.0 / 30,
         4 * (1.8 + 58.0 / 30),
         99},
        {"negative increment counts as none",
         {.wtime = 60, .winc = -3, .has_wtime = 1},
         0,
         0,
         1.5,
         6,
         99},
        {"a negative depth is no depth",
         {.wtime = 100, .depth = -3, .has_wtime = 1},
         0,
         0,
         2.5,
         10,
         99},
    };
    for (const Case& c : cases) check(c);
}

// Close to the flag the minimum budget would outlast the clock: the hard limit
// stays a safety margin short of what is left, and with nothing left the search
// stops at its first look at the clock.
TEST(TimeAllocation, HardLimitStaysInsideTheClock) {
    const Case cases[] = {
        {"10 ms left", {.wtime = 0.01, .has_wtime = 1}, 0, 0, 0.005, 0.005, 99},
        {"20 ms left with 10 ms overhead",
         {.wtime = 0.02, .has_wtime = 1},
         0,
         0.01,
         0.0025,
         0.005,
         99},
        {"less left than overhead and margin", {.btime = 0.012, .has_btime = 1}, 1, 0.01, 0, 0, 99},
        {"no time left", {.wtime = 0, .has_wtime = 1}, 0, 0, 0, 0, 99},
        {"a negative clock is no time left", {.wtime = -0.5, .has_wtime = 1}, 0, 0, 0, 0, 99},
        {"negative clock with moves to go",
         {.wtime = -3, .movestogo = 10, .has_wtime = 1},
         0,
         0,
         0,
         0,
         99},
    };
    for (const Case& c : cases) check(c);
}

// The overhead comes off every stretch of thinking time, never more than half of it.
TEST(TimeAllocation, MoveOverheadAndMoveTime) {
    const Case cases[] = {
        {"move time, no overhead", {.movetime = 2}, 0, 0, 2, 2, 99},
        {"move time less the overhead", {.movetime = 1}, 0, 0.02, 0.98, 0.98, 99},
        {"short move time less the overhead", {.movetime = 0.1}, 1, 0.02, 0.08, 0.08, 99},
        {"overhead above half the move time", {.movetime = 0.03}, 0, 0.02, 0.015, 0.015, 99},
        {"overhead above the move time", {.movetime = 1}, 0, 5, 0.5, 0.5, 99},
        {"negative move time counts as none",
         {.wtime = 60, .movetime = -2, .has_wtime = 1},
         0,
         0,
         1.5,
         6,
         99},
        {"sudden death less the overhead",
         {.wtime = 60, .has_wtime = 1},
         0,
         0.02,
         1.48,
         4 * 1.48,
         99},
        {"bullet: one second and 10 ms",
         {.wtime = 1, .winc = 0.01, .has_wtime = 1},
         0,
         0.02,
         0.009 + 0.99 / 30 - 0.02,
         4 * (0.009 + 0.99 / 30 - 0.02),
         99},
        {"bullet, 100 ms left: half the budget stays",
         {.wtime = 0.1, .winc = 0.01, .has_wtime = 1},
         0,
         0.01,
         0.5 * (0.009 + 0.09 / 30),
         2 * (0.009 + 0.09 / 30),
         99},
    };
    for (const Case& c : cases) check(c);
}

// Every limit of one `go` applies and the first reached ends the search;
// infinite turns the clocks off and leaves the iteration limit.
TEST(TimeAllocation, LimitsCombine) {
    const Case cases[] = {
        {"no limits: the minimum", {}, 0, 0.02, 0.005, 0.02, 99},
        {"only the other side's clock: no clock",
         {.wtime = 60, .has_wtime = 1},
         1,
         0,
         0.005,
         0.02,
         99},
        {"depth alone: no time limit", {.depth = 7}, 1, 0.02, FOREVER, FOREVER, 7},
        {"depth 0 is no depth", {.wtime = 60, .depth = 0, .has_wtime = 1}, 0, 0, 1.5, 6, 99},
        {"depth and move time", {.movetime = 5, .depth = 14}, 0, 0.02, 4.98, 4.98, 14},
        {"depth and clock",
         {.wtime = 60, .btime = 60, .depth = 7, .has_wtime = 1, .has_btime = 1},
         1,
         0,
         1.5,
         6,
         7},
        {"move time below the clock's budget",
         {.wtime = 100, .movetime = 2, .movestogo = 20, .has_wtime = 1},
         0,
         0,
         2,
         2,
         99},
        {"clock's hard limit below the move time",
         {.wtime = 60, .movetime = 10, .has_wtime = 1},
         0,
         0,
         1.5,
         6,
         99},
        {"infinite", {.infinite = 1}, 0, 0.02, FOREVER, FOREVER, 100},
        {"infinite ignores clock and move time",
         {.wtime = 60, .btime = 60, .movetime = 3, .infinite = 1, .has_wtime = 1, .has_btime = 1},
         0,
         0.02,
         FOREVER,
         FOREVER,
         100},
        {"infinite keeps the depth", {.depth = 10, .infinite = 1}, 0, 0, FOREVER, FOREVER, 10},
    };
    for (const Case& c : cases) check(c);
}

} // namespace

namespace {

TEST(TimeAllocation, NodeAndMateLimitsAloneSearchUntilMet) {
    for (int which = 0; which < 2; ++which) {
        shell::GoLimits g;
        if (which == 0)
            g.nodes = 50000;
        else
            g.mate = 3;
        shell::TimePlan plan = shell::plan_time(g, 0, 0.01);
        EXPECT_GT(plan.budget, 1e6) << which;
        EXPECT_GT(plan.hard_limit, 1e6) << which;
        EXPECT_EQ(plan.depth, 100) << which;
        // With a clock the clock still rules.
        g.wtime = 10;
        g.has_wtime = 1;
        plan = shell::plan_time(g, 0, 0.01);
        EXPECT_LT(plan.hard_limit, 10) << which;
    }
}

// What a go spent before its search (the first preparations, when no isready
// came first) comes off the plan; a plan can run out but not below zero.
TEST(TimeAllocation, TimeSpentBeforeTheSearchComesOffThePlan) {
    shell::GoLimits g = {.movetime = 0.1};
    shell::TimePlan plan = shell::plan_time(g, 0, 0.01);
    shell::spend_before(plan, 0.05);
    EXPECT_NEAR(plan.budget, 0.04, 1e-12);
    EXPECT_NEAR(plan.hard_limit, 0.04, 1e-12);
    shell::spend_before(plan, 1.0);
    EXPECT_EQ(plan.budget, 0);
    EXPECT_EQ(plan.hard_limit, 0);
    // A negative span (a clock set back) takes nothing.
    plan = shell::plan_time(g, 0, 0.01);
    shell::spend_before(plan, -3);
    EXPECT_NEAR(plan.hard_limit, 0.09, 1e-12);
}

} // namespace
