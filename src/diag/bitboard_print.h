// Bitboards drawn as boards on standard output, rank 8 first.
#pragma once
#include "board/general/bitboard.h"

namespace diag {

// " #" for squares of b, " -" for the others.
void print_bitboard(board::Bitboard b);
// " #" for squares of b, else " X" for squares of a, else " -".
void print_bitboards(board::Bitboard a, board::Bitboard b);

} // namespace diag
