#include <cstring>

#include "tools/commands.h"

namespace tools {

int fen_from_args(int argc, char** argv, char* out) {
    out[0] = '\0';
    int used = 0;
    size_t len = 0;
    // A FEN has at most six fields; a single argument may hold all of them.
    for (int fields = 0; used < argc && fields < 6; ++used) {
        const char* a = argv[used];
        if (a[0] == '-' && a[1] != '\0' && used > 0) break;
        size_t n = strlen(a);
        if (len + n + 2 >= 256) break;
        if (len) out[len++] = ' ';
        memcpy(out + len, a, n);
        len += n;
        out[len] = '\0';
        for (const char* c = a; *c; ++c)
            if (*c == ' ') ++fields;
        ++fields;
    }
    return used;
}

} // namespace tools
