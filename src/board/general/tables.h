// Precomputed attack and geometry tables.  All are built once by init_tables()
// before the first position is read and are read-only afterwards.
#pragma once
#include "board/general/bitboard.h"

namespace board {

// Line kinds of the sliding-piece tables.
enum LineKind { LINE_DIAG = 0, LINE_ANTI = 1, LINE_FILE = 2, LINE_RANK = 3 };

extern Bitboard king_mask[64];
extern Bitboard knight_mask[64];
extern Bitboard line_mask[4][64];  // squares of the line through s, edges included, s excluded
extern uint64_t line_magic[4][64]; // multipliers of the line index
extern Bitboard line_attacks[4][64][64];
extern Bitboard queen_lines[64];  // all four lines through s, s included
extern Bitboard bishop_lines[64]; // both diagonals through s, s included
extern Bitboard rook_lines[64];   // rank and file through s, s included
extern Bitboard file_mask[64];    // the file of s, s included
extern Bitboard between[64][64];  // squares strictly between a and b on a common line
extern Bitboard band[64];         // the three files around the file of s (a-c / f-h at the edges)
extern double log_table[256];     // 0 for 0, else 3 * log10(i)

extern Bitboard rank_mask[8];   // absolute ranks, 0 = rank 1
extern Bitboard rel_rank[2][8]; // [side][r]: rank r+1 seen from side (rel_rank[BLACK][0] = rank 8)
extern Bitboard far_zone[2];    // White: ranks 6-8; Black: ranks 1-3
extern Bitboard up_to_fifth[2]; // White: ranks 1-5; Black: ranks 4-8
extern Bitboard own_half[2];    // White: ranks 1-4; Black: ranks 5-8
extern Bitboard square_colour[2]; // [0] light squares (b1, d1, ...), [1] dark squares (a1, c1, ...)

// Builds every table above (line attacks, band, log_table and the constant ones).
void init_tables();
// The line part of init_tables: line_mask, line_magic and line_attacks.
void init_line_tables();

inline int line_index(int k, int s, Bitboard occ) {
    return int(((occ & line_mask[k][s]) * line_magic[k][s]) >> 58);
}
inline Bitboard line_attack(int k, int s, Bitboard occ) {
    return line_attacks[k][s][line_index(k, s, occ)];
}
inline Bitboard bishop_attacks(int s, Bitboard occ) {
    return line_attack(LINE_DIAG, s, occ) | line_attack(LINE_ANTI, s, occ);
}
inline Bitboard rook_attacks(int s, Bitboard occ) {
    return line_attack(LINE_FILE, s, occ) | line_attack(LINE_RANK, s, occ);
}
inline Bitboard queen_attacks(int s, Bitboard occ) {
    return bishop_attacks(s, occ) | rook_attacks(s, occ);
}

} // namespace board
