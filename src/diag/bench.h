// The fixed search benchmark that both front ends offer (`orlo bench` and
// `orlo-tools bench`), so that they print the same figures.
#pragma once
#include <cstdio>

namespace diag {

// Runs the benchmark with the arguments that follow the word "bench": [DEPTH]
// (default 13 for the modern search, 10 for the classic one), [-search]
// classic|modern (default modern) and -net FILE|builtin|off (default builtin),
// in any order: the network's name, one line per position on out, then
// "Nodes searched: N" and "Nodes/second: N" as the last two lines; what went wrong goes to err. The
// tables must be built.  Returns the exit status: 0, 1 for a failed set-up (a
// network refused among them), 2 for a bad argument.
int bench_command(int argc, char** argv, FILE* out, FILE* err);

} // namespace diag
