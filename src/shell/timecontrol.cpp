// Thinking time: turns the limits of `go` into a budget in seconds and an
// iteration limit.  The driver derives its hard and soft stop times from the budget.
#include "shell/timecontrol.h"

#include "core/log.h"

namespace shell {

namespace {

constexpr double FOREVER = 31622400.0; // 366 days: depth-limited and infinite searches
constexpr int INFINITE_LIMIT = 100;
constexpr int CLOCK_LIMIT = 99; // a backstop only; the clock ends these searches
constexpr double MIN_BUDGET = 0.005;
constexpr double NO_INCREMENT = 0.00001;

// A clock can be reported below zero by a front end that lets the flag fall; it
// means no time left.
inline double non_negative(double t) {
    return t > 0 ? t : 0;
}

} // namespace

void compute_budget(const GoLimits& g, int side, double& budget, int& limit) {
    double own_time = non_negative(side == 0 ? g.wtime : g.btime);
    double own_inc = non_negative(side == 0 ? g.winc : g.binc);
    double movetime = non_negative(g.movetime);

    if (g.infinite || g.depth > 0) {
        budget = FOREVER;
        limit = g.infinite ? INFINITE_LIMIT : g.depth;
        return;
    }
    limit = CLOCK_LIMIT;
    if (movetime != 0) {
        core::log_write("Time Left: %8.1f\n", movetime);
        budget = movetime;
        return;
    }
    if (g.movestogo != 0 || g.depth != 0) {
        // A negative count is nonsense from the front end; -5 would divide by zero.
        int moves = g.movestogo > 0 ? g.movestogo : 0;
        double goal = own_time / (moves + 5);
        core::log_write("We have %8.1f seconds to make %d moves = %8.1f goal\n", own_time,
                        g.movestogo, goal);
        budget = goal > MIN_BUDGET ? goal : MIN_BUDGET;
        return;
    }
    double rest = own_time - own_inc;
    if (rest < 0) rest = 0;
    double goal =
        own_inc <= NO_INCREMENT ? 0.9 * own_inc + rest * 0.025 : 0.9 * own_inc + rest / 30;
    if (goal > 0.2 * own_time) goal = 0.2 * own_time;
    budget = goal > MIN_BUDGET ? goal : MIN_BUDGET;
}

} // namespace shell
