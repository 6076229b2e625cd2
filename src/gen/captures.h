// Generators behind the captures and quiet stages of the staged generator.
#pragma once
#include "board/position.h"

namespace gen {

using board::Move;
using board::Position;

// Captures, en-passant captures and (queen) promotions of the side to move.
int gen_captures(const Position& p, Move* out);
int gen_knight_quiets(const Position& p, int side, Move* out);
int gen_bishop_quiets(const Position& p, int side, Move* out);
int gen_rook_quiets(const Position& p, int side, Move* out);
int gen_queen_quiets(const Position& p, int side, Move* out);
int gen_king_quiets(const Position& p, int side, Move* out);

} // namespace gen
