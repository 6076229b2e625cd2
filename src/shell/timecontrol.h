// Thinking time from the clock values of `go`.
#pragma once

namespace shell {

struct GoLimits {
    double wtime, btime, winc, binc, movetime; // seconds
    int movestogo;
    int depth;
    int infinite;
};

// Budget in seconds and iteration limit for the side to move.
void compute_budget(const GoLimits& g, int side, double& budget, int& limit);

} // namespace shell
