// Pseudo-legality of a move that did not come from a generator of this
// position: a hash move (possibly from another position with the same index,
// or from an entry another thread was writing), a killer of a sibling node.
#pragma once
#include "board/position.h"

namespace gen {

// 1 when m is a pseudo-legal move of p (its king may still be left attacked).
int move_valid(const board::Position& p, board::Move m);

} // namespace gen
