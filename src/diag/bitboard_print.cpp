/*
 * Draws one or two square sets on stdout as an 8x8 text grid, highest rank first.
 */
#include "diag/bitboard_print.h"

#include <cstdio>

namespace diag {

using board::Bitboard;

namespace {

void print_board(Bitboard a, Bitboard b) {
    for (int rank = 7; rank >= 0; --rank) {
        printf("\n");
        for (int file = 0; file < 8; ++file) {
            // The first square printed is 7 * 8 + 0 = 56; where both sets overlap, b's mark wins.
            int s = rank * 8 + file;
            printf("%s", (b >> s & 1) ? " #" : (a >> s & 1) ? " X" : " -");
        }
    }
    printf("\n");
}

} // namespace

void print_bitboard(Bitboard b) {
    printf("\nBITS");
    print_board(0, b);
}

void print_bitboards(Bitboard a, Bitboard b) {
    printf("\nOK  \n");
    print_board(a, b);
}

} // namespace diag
