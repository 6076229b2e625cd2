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

// The key of the position after the side to move's piece of type mover goes
// from `from` to `to`, taking a piece of type victim there (NONE: nothing),
// computed before the move is made, so that the search can start loading the
// child's table bucket while it still works on the parent.  Exact for a quiet
// move or a capture; a castling, an en-passant capture, a promotion, a double
// push that opens an en-passant square or a move that changes the castling
// term gets a key that may differ (its prefetch then loads another bucket,
// which costs only the load).
inline uint64_t key_after(const Position& p, int mover, int victim, int from, int to) {
    const int side = p.ctm & 1, opp = side ^ 1;
    uint64_t k = p.key ^ side_key(side) ^ side_key(opp) ^ piece_keys[side][mover][from] ^
                 piece_keys[side][mover][to];
    if (p.ep) k ^= ep_key(bitscan(p.ep));
    if (victim != NONE) k ^= piece_keys[opp][victim][to];
    return k;
}

// The record's castling term marks a wing only once its king and its rook
// have both left their squares, so it is not the castling rights: a record
// whose king has moved and whose a1 rook has not, and one where both have,
// hold the same rights under different terms, and a rook that went away and
// came back while its king stood loses its right under an unchanged term.
// The stored book is keyed by that term, as are the table and the classic
// search's repetitions, so the key stays; rules_key replaces the term by one
// of the rights themselves where two positions must be the same by the rules.
//
// The squares of the wings whose right is gone (its king or its rook has left
// its square, or been taken there), both squares of each: castle_term of these
// marks exactly the lost rights.
inline Bitboard lost_rights_squares(Bitboard moved) {
    constexpr Bitboard wings[4] = {0x11ull, 0x90ull, 0x11ull << 56, 0x90ull << 56};
    Bitboard lost = 0;
    for (Bitboard wing : wings)
        if (moved & wing) lost |= wing;
    return lost;
}
// The key of p's position as the rules of repetition see it: its pieces, its
// side to move, its en-passant square and the castling rights it still holds.
// Under Chess960 the record's term already is one of the rights.
inline uint64_t rules_key(const Position& p) {
    if (p.chess960) return p.key;
    return p.key ^ castle_term(p.moved) ^ castle_term(lost_rights_squares(p.moved));
}

} // namespace board
