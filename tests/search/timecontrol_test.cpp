// Thinking time from the limits of `go`: the worked examples and the precedence
// of infinite, depth, move time, moves to go and the clock.
#include <gtest/gtest.h>

#include "shell/timecontrol.h"

namespace {

struct Case {
    const char* name;
    shell::GoLimits g; // wtime, btime, winc, binc, movetime, movestogo, depth, infinite
    int side;
    double budget;
    int limit;
};

TEST(TimeAllocation, BudgetAndIterationLimit) {
    const Case cases[] = {
        {"sudden death", {60, 0, 0, 0, 0, 0, 0, 0}, 0, 1.5, 99},
        {"with increment", {60, 0, 2, 0, 0, 0, 0, 0}, 0, 1.8 + 58.0 / 30, 99},
        {"increment above the clock: capped at a fifth", {1, 0, 5, 0, 0, 0, 0, 0}, 0, 0.2, 99},
        {"moves to go", {100, 0, 0, 0, 0, 20, 0, 0}, 0, 4, 99},
        {"move time", {0, 0, 0, 0, 2, 0, 0, 0}, 0, 2, 99},
        {"move time wins over moves to go", {100, 0, 0, 0, 2, 20, 0, 0}, 0, 2, 99},
        {"no limits: the minimum", {0, 0, 0, 0, 0, 0, 0, 0}, 0, 0.005, 99},
        {"infinite wins over depth", {60, 60, 0, 0, 0, 0, 10, 1}, 0, 31622400, 100},
        {"depth", {60, 60, 0, 0, 3, 0, 7, 0}, 1, 31622400, 7},
        {"depth 0 is no depth", {60, 0, 0, 0, 0, 0, 0, 0}, 0, 1.5, 99},
        {"negative depth takes the moves-to-go rule", {100, 0, 0, 0, 0, 0, -3, 0}, 0, 20, 99},
        {"an increment of 0.00001 s is none",
         {40, 0, 0.00001, 0, 0, 0, 0, 0},
         0,
         0.9 * 0.00001 + (40 - 0.00001) * 0.025,
         99},
        {"black uses its own clock", {600, 40, 30, 0, 0, 0, 0, 0}, 1, 1.0, 99},
        {"black with increment", {1, 60, 0, 2, 0, 0, 0, 0}, 1, 1.8 + 58.0 / 30, 99},
        {"negative clock counts as none", {-0.5, 0, 0, 0, 0, 0, 0, 0}, 0, 0.005, 99},
        {"negative increment counts as none", {60, 0, -3, 0, 0, 0, 0, 0}, 0, 1.5, 99},
        {"negative move time counts as none", {60, 0, 0, 0, -2, 0, 0, 0}, 0, 1.5, 99},
        {"negative clock with moves to go", {-3, 0, 0, 0, 0, 10, 0, 0}, 0, 0.005, 99},
        {"moves to go that cancels the added five", {50, 0, 0, 0, 0, -5, 0, 0}, 0, 10, 99},
    };
    for (const Case& c : cases) {
        double budget = -1;
        int limit = -1;
        shell::compute_budget(c.g, c.side, budget, limit);
        EXPECT_NEAR(budget, c.budget, 1e-9) << c.name;
        EXPECT_EQ(limit, c.limit) << c.name;
    }
}

} // namespace
