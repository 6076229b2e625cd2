// Evasions of a check.
#pragma once
#include "board/position.h"

namespace gen {

using board::Bitboard;
using board::Move;
using board::Position;

// Pseudo-legal only: a king step may still land on an attacked square.
int gen_evasions(const Position& p, Move* out);
int gen_takers(const Position& p, Move* out, int s);
// t must hold only empty squares, since the target's occupancy is not tested.
int gen_blockers(const Position& p, Move* out, Bitboard t);
int gen_ep_captures(const Position& p, Move* out);

} // namespace gen
