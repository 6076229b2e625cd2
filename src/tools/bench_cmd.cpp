// orlo-tools bench [DEPTH] [-search classic|modern] [-net FILE|builtin|off]:
// the fixed search benchmark, shared with `orlo bench`, which reads the same
// arguments.
#include <cstdio>

#include "diag/bench.h"
#include "tools/commands.h"

namespace tools {

int cmd_bench(int argc, char** argv) {
    return diag::bench_command(argc, argv, stdout, stderr);
}

} // namespace tools
