// The complete pseudo-legal move list and its ten per-kind generators.  Each
// generator appends to out and returns the number of moves written.
#pragma once
#include "board/position.h"

namespace gen {

using board::Move;
using board::Position;

int gen_promotions(const Position& p, int side, Move* out);
int gen_castles(const Position& p, int side, Move* out);
int gen_pawn_captures(const Position& p, int side, Move* out);
int gen_pushes(const Position& p, int side, Move* out);
int gen_knight_moves(const Position& p, int side, Move* out);
int gen_bishop_moves(const Position& p, int side, Move* out);
int gen_rook_moves(const Position& p, int side, Move* out);
int gen_queen_moves(const Position& p, int side, Move* out);
int gen_king_moves(const Position& p, int side, Move* out);
int gen_double_pushes(const Position& p, int side, Move* out);

// All of the above for the side to move, in that order.  out must hold 256 moves.
int gen_all(const Position& p, Move* out);

} // namespace gen
