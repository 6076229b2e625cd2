/*
 * Declares the full-window search, which writes its best line to pv.
 */
#pragma once
#include "board/position.h"
#include "search/worker.h"

namespace search::classic {

int pvs_search(Worker& w, board::Position& p, int alpha, int beta, int depth, int ply,
               board::Move* pv);

} // namespace search::classic
