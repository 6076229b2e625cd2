#include <cstdio>

#include "tools/commands.h"

namespace tools {

int cmd_eval(int, char**) {
    fprintf(stderr, "not built yet\n");
    return 2;
}

} // namespace tools
