/*
 * Declares the zero-window search, which can leave out one excluded move.
 */
#pragma once
#include "board/position.h"
#include "search/worker.h"

namespace search::classic {

int zw_search(Worker& w, board::Position& p, int beta, int depth, int ply, board::Move* pv,
              board::Move excluded);

} // namespace search::classic
