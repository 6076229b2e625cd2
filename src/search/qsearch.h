/*
 * Declares the quiescence search, with its own depth count, qdepth.
 */
#pragma once
#include "board/position.h"

namespace search {

int qsearch(board::Position& p, int alpha, int beta, int qdepth, int ply, board::Move* pv);

} // namespace search
