/*
 * Declares a search that takes one bound, beta, and an excluded move.
 */
#pragma once
#include "board/position.h"

namespace search {

int zw_search(board::Position& p, int beta, int depth, int ply, board::Move* pv,
              board::Move excluded);

} // namespace search
