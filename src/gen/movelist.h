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

// All of the above for the side to move, in that order.  out must hold 256 moves
// for any position reachable in a game (none has more than 218).
int gen_all(const Position& p, Move* out);

// Room for the list of any arrangement of pieces a FEN text can describe: no
// piece has more than 27 moves, a pawn no more than 12.  Set-up positions can
// exceed 256 (a board rimmed with queens has 279).
constexpr int MAX_LIST_ANY_BOARD = 64 * 27 + 2;

} // namespace gen
