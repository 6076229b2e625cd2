/*
 * Pools both sides' piece sets and settles the question by elimination, ignoring king placement
 * and side to move.
 */
#include "board/material.h"

namespace board {

bool no_mating_force(const Position& p) {
    Bitboard heavy = 0, knights = 0, bishops = 0;
    for (int s = 0; s < 2; ++s) {
        heavy |= p.pieces[s][PAWN] | p.pieces[s][ROOK] | p.pieces[s][QUEEN];
        knights |= p.pieces[s][KNIGHT];
        bishops |= p.pieces[s][BISHOP];
    }
    if (heavy) return false;
    const int minors = popcount(knights | bishops);
    if (minors <= 1) return true;
    // With two or more minors, a knight leaves some mate possible, even knight against knight,
    // where the loser's own piece blocks its king's escape.
    if (knights) return false;
    // 0x55AA55AA55AA55AA: the light squares (b1, d1, ..., a2, ...).
    const Bitboard light = 0x55AA55AA55AA55AAull;
    return (bishops & light) == 0 || (bishops & ~light) == 0;
}

} // namespace board
