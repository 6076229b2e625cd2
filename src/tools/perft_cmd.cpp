// orlo-tools subcommands over the move machinery: perft, key verification, the
// generator cross-checks, the exchange-evaluation report and bitboard printing.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/position.h"
#include "core/log.h"
#include "diag/bitboard_print.h"
#include "diag/perft.h"
#include "diag/verify.h"
#include "tools/commands.h"

namespace tools {

namespace {

// Reads the FEN fields that follow; none means the start position.  A FEN
// that is not a position ends the tool with status 1.  Its castling field may
// name any start setup's rooks (KQkq, HAha or X-FEN).
void setup(board::Position& p, int argc, char** argv) {
    char fen[256];
    fen_from_args(argc, argv, fen);
    if (const char* fault = board::read_fen(p, fen, true)) {
        fprintf(stderr, "Error in ctm for fen \"%.254s\": %s\n", fen, fault);
        exit(1);
    }
}

int run_perft(int argc, char** argv, bool keys) {
    if (argc < 1) {
        fprintf(stderr, "usage: orlo-tools %s DEPTH [FEN]\n", keys ? "perft-keys" : "perft");
        return 2;
    }
    int depth = atoi(argv[0]);
    board::Position p;
    setup(p, argc - 1, argv + 1);
    diag::perft_nodes = 0;
    diag::perft_castles = 0;
    uint64_t leaves = keys ? diag::perft_keys(p, depth, 0) : diag::perft(p, depth, 0);
    if (depth > 0) printf("\n");
    printf("nodes %" PRIu64 "\n", leaves);
    return 0;
}

} // namespace

int cmd_perft(int argc, char** argv) {
    return run_perft(argc, argv, false);
}

int cmd_perft_keys(int argc, char** argv) {
    return run_perft(argc, argv, true);
}

int cmd_check_evasions(int argc, char** argv) {
    board::Position p;
    setup(p, argc, argv);
    return diag::check_evasions(p);
}

int cmd_check_qmoves(int argc, char** argv) {
    board::Position p;
    setup(p, argc, argv);
    int missing = diag::check_qmoves(p);
    if (missing) printf("\n");
    return missing ? 1 : 0;
}

int cmd_see_report(int argc, char** argv) {
    if (argc < 2 || strcmp(argv[0], "-log") != 0) {
        fprintf(stderr, "usage: orlo-tools see-report -log FILE FEN\n");
        return 2;
    }
    FILE* f = fopen(argv[1], "a");
    if (!f) {
        fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    core::log_file = f;
    board::Position p;
    setup(p, argc - 2, argv + 2);
    int differ = diag::see_report(p);
    core::log_file = nullptr;
    fclose(f);
    printf("see disagreements %d\n", differ);
    return differ ? 1 : 0;
}

int cmd_print_bitboard(int argc, char** argv) {
    if (argc < 1) {
        fprintf(stderr, "usage: orlo-tools print-bitboard A [B]\n");
        return 2;
    }
    board::Bitboard a = strtoull(argv[0], nullptr, 16);
    if (argc < 2)
        diag::print_bitboard(a);
    else
        diag::print_bitboards(a, strtoull(argv[1], nullptr, 16));
    return 0;
}

} // namespace tools
