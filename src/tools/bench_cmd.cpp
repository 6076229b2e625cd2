// orlo-tools bench [-net FILE|builtin] [DEPTH] [-search S]: the fixed search benchmark,
// shared with `orlo bench`; with -net it searches with that network.
#include <cstdio>
#include <cstring>

#include "eval/nnue_network.h"

#include "diag/bench.h"
#include "tools/commands.h"

namespace tools {

int cmd_bench(int argc, char** argv) {
    char* rest[4];
    int n = 0;
    for (int i = 0; i < argc; ++i) {
        if (strcmp(argv[i], "-net") == 0) {
            if (i + 1 >= argc) {
                fprintf(stderr,
                        "usage: orlo-tools bench [-net FILE|builtin] [DEPTH] [-search S]\n");
                return 2;
            }
            if (!use_network_arg("bench", argv[++i])) return 1;
            printf("network %s\n", eval::network.name);
        } else if (n < 4) {
            rest[n++] = argv[i];
        }
    }
    return diag::bench_command(n, rest, stdout, stderr);
}

} // namespace tools
