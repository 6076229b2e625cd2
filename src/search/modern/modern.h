// The modern search, the one `Search modern` turns on: one negamax for
// principal-variation and zero-window nodes with its own quiescence search,
// below the driver, the root's rules, the table, the endgame tables and the
// helper threads it shares with the classic search.  Depths are in plies;
// its constants are in search/modern/params.h.
#pragma once
#include "board/position.h"
#include "search/worker.h"

namespace search::modern {

// Resets the modern search's state for a search: its stack, and its
// histories when fresh (the worker's first search, a new game).
void begin(Worker& w, bool fresh, bool refined_eval = true);

// The value of p at ply within (alpha, beta), depth plies deep; pv receives
// the line.  cut_node: a zero-window node expected to fail high.
int negamax(Worker& w, board::Position& p, int alpha, int beta, int depth, int ply, board::Move* pv,
            bool cut_node);

// The quiescence search of p at ply.
int quiescence(Worker& w, board::Position& p, int alpha, int beta, int ply, board::Move* pv);

// One iteration at depth plies over the worker's root list (built at depth
// 1), window (alpha, beta); moves before first are left out (the lines of
// MultiPV already placed).  pv receives the best line.
int search_root(Worker& w, board::Position& root, int depth, int alpha, int beta, board::Move* pv,
                int first = 0);

// The driver's iteration at depth: search_root around the last iteration's
// score, previous.
int iteration(Worker& w, board::Position& root, int depth, int previous, board::Move* pv);

// MultiPV: as search::root_search_lines, with the modern search.
int search_root_lines(Worker& w, board::Position& root, int depth, int lines);

} // namespace search::modern
