// Attack and check detection.
#pragma once
#include "board/position.h"

namespace board {

// Squares attacked by side, piece by piece (see the rules on own-occupied squares).
Bitboard attacks_of(const Position& p, int side);
// Is the king of side attacked?  Answered through attacks_of.
bool king_attacked(const Position& p, int side);
// The same answer, directly from the king square: the cheap test of the search.
int in_check(const Position& p, int side);

} // namespace board
