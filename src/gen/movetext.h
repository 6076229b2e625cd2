// Moves given as text by the front end, the book tools and the tests.
#pragma once
#include "board/position.h"

namespace gen {

// Makes the move of p whose coordinate text matches (ignoring case) into next,
// with next's check flag set; 0 when no pseudo-legal move matches.  With
// king_takes_rook castling is read as the king taking its rook (e1h1) in a
// standard record too; a record for any start setup always reads it so.
int text_to_move(const board::Position& p, board::Position& next, const char* text,
                 bool king_takes_rook = false);

} // namespace gen
