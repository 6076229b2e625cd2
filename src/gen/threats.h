// Threat tests used by the search to decide how much it may prune.
#pragma once
#include "board/position.h"

namespace gen {

// Largest material threat against the side to move, in threat units.
int threat_value(const board::Position& p);
// 1 if the moved piece attacks the enemy king from its to-square (direct checks only).
int gives_check(const board::Position& p, board::Move move);

} // namespace gen
