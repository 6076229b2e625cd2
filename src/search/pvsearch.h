/*
 * Declares the alpha-beta search that scores a position within a window.
 */
#pragma once
#include "board/position.h"

namespace search {

int pvs_search(board::Position& p, int alpha, int beta, int depth, int ply, board::Move* pv);

} // namespace search
