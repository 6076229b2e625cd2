// Does the piece the opponent just moved threaten one of ours?
#pragma once
#include "board/position.h"

namespace board {

// 2: a cheaper piece attacks a dearer one; 1: the threatened capture wins by
// exchange; 0 otherwise (also after a null move or at a set-up position).
int last_move_threat(const Position& p);

} // namespace board
