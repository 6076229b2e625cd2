// The classic search's face to the driver: its per-search reset, its
// iteration (a full window, the iteration counted in half-plies) and how it
// searches a root move, with the extensions of the root.
#pragma once
#include "board/position.h"
#include "search/limits.h"
#include "search/root_loop.h"
#include "search/worker.h"

namespace search::classic {

// The per-search reset of the classic search's state: its killers.
void begin(Worker& w, const SearchLimits& limits);

// Iteration i (1, 2, ...) of the driver over w's root list: the full window
// at PLY * i + ITERATION_EXTRA half-plies.  pv receives the best line.
int iteration(Worker& w, board::Position& root, int iteration, int previous, board::Move* pv);

// The classic search of a root move, for the shared root loops.
extern const RootMoveSearch ROOT_MOVES;

// Extension in half-plies of root move m that led to child (its check flag
// set): a full ply for a check, half a ply each for a pawn reaching the
// seventh rank and a passed square, a ply at most.  us is the root's side to
// move, passed the root's passed-square set.
int root_extension(const board::Position& child, board::Move m, int us, board::Bitboard passed);

} // namespace search::classic
