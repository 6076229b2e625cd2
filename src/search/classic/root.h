// The classic search's root: one iteration of the driver over the worker's
// root list, the book builder's variant, the MultiPV lines and the root's
// extensions.  Depths are in half-plies.
#pragma once
#include "board/position.h"
#include "search/worker.h"

namespace search::classic {

// One iteration at depth (half-plies) of w's root list; the list is built and
// first sorted at the first iteration (depth 3).  pv receives the best line.
// Reports each new best move from the fifth iteration on.
int root_search(Worker& w, board::Position& root, int depth, int alpha, int beta, board::Move* pv);

// The book builder's root search: like root_search, but later iterations search
// every move but the first with a window reaching margin + 1 below alpha, and the
// moves within margin of alpha are written to out (at most 8, each followed by 0,
// the lowest-scored one left out).  Reports nothing.
int candidate_root_search(Worker& w, board::Position& root, int depth, int alpha, int beta,
                          board::Move* out, int margin);

// Several principal lines: once root_search has placed the best move of an
// iteration first (its line in root_list[0].pv), the next lines - 1 places
// are filled the same way, each from the moves not placed yet, and the first
// lines places are put in order.  Returns how many lines there are (no more
// than the root has moves), 0 when the search was stopped.
int root_search_lines(Worker& w, board::Position& root, int depth, int lines);

// Extension in half-plies of root move m that led to child (its check flag
// set): a full ply for a check, half a ply each for a pawn reaching the
// seventh rank and a passed square, a ply at most.  us is the root's side to
// move, passed the root's passed-square set.
int root_extension(const board::Position& child, board::Move m, int us, board::Bitboard passed);

} // namespace search::classic
