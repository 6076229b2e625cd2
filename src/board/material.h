// What the material on the board allows: a position where neither side can
// ever mate, whatever is played, is a draw by the rules.
#pragma once
#include "board/position.h"

namespace board {

// Bare kings, a single minor piece, or bishops alone all on squares of one
// colour: no sequence of legal moves can mate.
bool no_mating_force(const Position& p);

} // namespace board
