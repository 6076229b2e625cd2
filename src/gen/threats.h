// Threat tests used by the search to decide how much it may prune.
#pragma once
#include "board/position.h"

namespace gen {

// Largest material threat against the side to move, in threat units.
int threat_value(const board::Position& p);
// 1 if the moved piece attacks the enemy king from its to-square (direct checks only).
int gives_check(const board::Position& p, board::Move move);

// Does the piece the opponent just moved threaten one of ours?  2: a cheaper
// piece attacks a dearer one; 1: the threatened capture wins by exchange; 0
// otherwise (also after a null move or at a set-up position).
int last_move_threat(const board::Position& p);

} // namespace gen
