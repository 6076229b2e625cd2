// orlo-tools bench: the fixed search benchmark, shared with `orlo bench`.
#include <cstdio>

#include "diag/bench.h"
#include "tools/commands.h"

namespace tools {

int cmd_bench(int argc, char** argv) {
    return diag::bench_command(argc, argv, stdout, stderr);
}

} // namespace tools
