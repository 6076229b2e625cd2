/*
 * Declares the quiescence search that takes over when depth runs out.
 */
#pragma once
#include "board/position.h"
#include "search/worker.h"

namespace search::classic {

int qsearch(Worker& w, board::Position& p, int alpha, int beta, int qdepth, int ply,
            board::Move* pv);

} // namespace search::classic
