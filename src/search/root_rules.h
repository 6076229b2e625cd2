// The root's rules, shared by both searches: the root list (the moves the
// search may play), its order after the first iteration, the moves shown to
// the front end and the line the answer comes from.
#pragma once
#include "board/position.h"
#include "search/worker.h"

namespace search {

// A search's order of the root's moves: writes root's pseudo-legal moves to
// out (room for cap) in the order the search would try them, and returns how
// many there are.
using RootMoveOrder = int (*)(Worker& w, const board::Position& root, board::Move* out, int cap);

// The legal root moves the search may play (those named after searchmoves,
// those that keep the endgame tables' outcome), in the order of the search.
void build_root_list(Worker& w, const board::Position& root, RootMoveOrder order);
// From the first second on, tells the front end which root move (number, from
// 1) the iteration turns to.
void report_current_move(Worker& w, int iteration, board::Move m, int number);
// After the first iteration: the root list sorted by score, and the move that
// may be played early (easy_move).
void sort_first_iteration(Worker& w);
// Moves best to place front of the root list, the moves between shifting down.
void best_to_front(Worker& w, board::Move best, int front);

// The first legal move of the root in the order the root list starts with;
// 0 when there is none.
board::Move first_legal_move(Worker& w, const board::Position& root, RootMoveOrder order);

// Tells the front end about a line of the root (and remembers the first line
// as the one the answer comes from).  multipv 0: the only line, printed
// without a number; 1, 2, ...: the place of the line among several.
void report_line(Worker& w, bool completed, int depth, int score, const board::Move* pv,
                 int multipv = 0);

} // namespace search
