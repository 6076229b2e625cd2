// Attack and check detection.
#pragma once
#include "board/general/tables.h"
#include "board/move.h"
#include "board/position.h"

namespace board {

// Squares attacked by side, piece by piece (see the rules on own-occupied squares).
Bitboard attacks_of(const Position& p, int side);
// Is the king of side attacked?  Answered through attacks_of.
bool king_attacked(const Position& p, int side);
// The same answer, directly from the king square: the cheap test of the search.
int in_check(const Position& p, int side);
// True when the pseudo-legal move m of p, a position whose side to move is not
// in check, surely leaves that side's king safe: neither the king moves nor an
// en-passant capture is made, and m's start square lies on no line from the
// king that an enemy slider of that line's kind stands on.  False says only
// that the child must be tested.
inline bool keeps_king_safe(const Position& p, Move m) {
    const int us = p.ctm & 1, them = us ^ 1;
    const Bitboard king = p.pieces[us][KING];
    if (!king) return true;
    const Bitboard from = bit(move_from(m));
    if (p.incheck || (king & from) || move_type(m) == MT_EP) return false;
    const int k = bitscan(king);
    const Bitboard* pc = p.pieces[them];
    if ((bishop_lines[k] & from) && (bishop_lines[k] & (pc[BISHOP] | pc[QUEEN]))) return false;
    if ((rook_lines[k] & from) && (rook_lines[k] & (pc[ROOK] | pc[QUEEN]))) return false;
    return true;
}

} // namespace board
