// Which piece of a side stands on a square: the lookups the generators share.
#pragma once
#include "board/position.h"

namespace gen {

// Piece code (PAWN..KING) of side on square s, testing pawn first; 0 if none.
inline int piece_at(const board::Position& p, int side, int s) {
    board::Bitboard b = board::bit(s);
    if (!(p.pieces[side][0] & b)) return 0;
    for (int t = board::PAWN; t <= board::KING; ++t)
        if (p.pieces[side][t] & b) return t;
    return 0;
}

// The same, testing king first (the order of the move tests).
inline int piece_at_king_first(const board::Position& p, int side, int s) {
    board::Bitboard b = board::bit(s);
    if (!(p.pieces[side][0] & b)) return 0;
    for (int t = board::KING; t >= board::PAWN; --t)
        if (p.pieces[side][t] & b) return t;
    return 0;
}

} // namespace gen
