#include <cstdio>

#include "tools/commands.h"

namespace tools {

int cmd_perft(int, char**) {
    fprintf(stderr, "not built yet\n");
    return 2;
}

int cmd_perft_keys(int, char**) {
    fprintf(stderr, "not built yet\n");
    return 2;
}

int cmd_check_evasions(int, char**) {
    fprintf(stderr, "not built yet\n");
    return 2;
}

int cmd_check_qmoves(int, char**) {
    fprintf(stderr, "not built yet\n");
    return 2;
}

int cmd_see_report(int, char**) {
    fprintf(stderr, "not built yet\n");
    return 2;
}

int cmd_print_bitboard(int, char**) {
    fprintf(stderr, "not built yet\n");
    return 2;
}

} // namespace tools
