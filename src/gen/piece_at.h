// Which piece of a side stands on a square, in the order the move tests use.
#pragma once
#include "board/position.h"

namespace gen {

// Piece code of side on square s, testing king first (the order of the move
// tests); 0 if none.  board::piece_on tests pawn first.
inline int piece_at_king_first(const board::Position& p, int side, int s) {
    board::Bitboard b = board::bit(s);
    if (!(p.pieces[side][0] & b)) return 0;
    for (int t = board::KING; t >= board::PAWN; --t)
        if (p.pieces[side][t] & b) return t;
    return 0;
}

} // namespace gen
