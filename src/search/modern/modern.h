// The modern search, the one `Search modern` turns on: one negamax for
// principal-variation and zero-window nodes with its own quiescence search,
// below the driver, the root's rules, the table, the endgame tables and the
// helper threads it shares with the classic search.  Depths are in plies;
// its constants are in search/modern/params.h.
#pragma once
#include "board/position.h"
#include "search/limits.h"
#include "search/root_loop.h"
#include "search/worker.h"

namespace search::modern {

// Readies the modern search's state for a search of limits: its stack and
// what it reads of the limits.
void begin(Worker& w, const SearchLimits& limits);

// The value of p at ply within (alpha, beta), depth plies deep; pv receives
// the line.  cut_node: a zero-window node expected to fail high.
int negamax(Worker& w, board::Position& p, int alpha, int beta, int depth, int ply, board::Move* pv,
            bool cut_node);

// The quiescence search of p at ply.
int quiescence(Worker& w, board::Position& p, int alpha, int beta, int ply, board::Move* pv);

// The driver's iteration at depth plies over the worker's root list:
// aspiration windows around the last iteration's score, previous.  pv
// receives the best line.
int iteration(Worker& w, board::Position& root, int depth, int previous, board::Move* pv);

// The modern search of a root move, for the shared root loops.
extern const RootMoveSearch ROOT_MOVES;

} // namespace search::modern
