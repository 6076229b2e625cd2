// Captures, promotions and (possibly) checking moves for the quiescence search.
#pragma once
#include "board/position.h"

namespace gen {

int gen_qmoves(const board::Position& p, board::Move* out);

} // namespace gen
