// Zobrist keys drawn from MT19937 seeded with 1027.  The stored opening book
// depends on the exact table layout, draw order and castling term.
#pragma once
#include <cstdint>

#include "board/position.h"

namespace board {

extern uint64_t piece_keys[2][8][64]; // [0][0][side]: side to move; [1][0][s]: en passant s
extern uint64_t pawn_keys[2][8][64];  // only pawns (type 1) and kings (type 6) are non-zero

// Reference 32-bit Mersenne Twister.  A zero-initialised generator seeds itself
// with 5489 at its first draw.
struct Mt19937 {
    uint32_t mt[624];
    int index;  // next word of the current block; 624 = block used up
    int seeded; // 0 until mt_seed has run
};
void mt_seed(Mt19937& g, uint32_t seed);
uint32_t mt_next(Mt19937& g);

void init_keys();
uint64_t full_key(const Position& p);
uint64_t pawn_key(const Position& p);
// Only the corner and king squares count; a pair of disturbed squares of the
// same wing leaves its mark in T.  Inline: make move takes it twice a move.
inline uint64_t castle_term(Bitboard moved) {
    Bitboard m = moved & 0x9100000000000091ull;
    Bitboard t = ((m >> 4) | (m << 3)) & m;
    return t * 290837401ull;
}
// The castling term of a record for any start setup: one key for each rook that
// may still castle, [side][NO_PIECE][its start square] (a part of the table no
// piece uses), so that setups differing only in which rooks may castle differ.
uint64_t castle_term_any(const Position& p, Bitboard moved);
// The castling term of p's kind of record with the given disturbed squares.
inline uint64_t castle_key(const Position& p, Bitboard moved) {
    return p.chess960 ? castle_term_any(p, moved) : castle_term(moved);
}

inline uint64_t side_key(int side) {
    return piece_keys[0][0][side];
}
inline uint64_t ep_key(int s) {
    return piece_keys[1][0][s];
}

} // namespace board
