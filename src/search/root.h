// The root search: one iteration of the driver over the worker's root list.
#pragma once
#include "board/position.h"
#include "search/worker.h"

namespace search {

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

// The root's rules, shared by the classic and the modern root searches.
// The legal root moves the search may play (those named after searchmoves,
// those that keep the endgame tables' outcome), in generation order.
void build_root_list(Worker& w, const board::Position& root);
// From the first second on, tells the front end which root move (number, from
// 1) the iteration of plies turns to.
void report_current_move(Worker& w, int plies, board::Move m, int number);
// After the first iteration: the root list sorted by score, and the move that
// may be played early (easy_move).
void sort_first_iteration(Worker& w);
// Moves best to place front of the root list, the moves between shifting down.
void best_to_front(Worker& w, board::Move best, int front);

// Extension in half-plies of root move m that led to child (its check flag set);
// us is the root's side to move, passed the root's passed-square set.
int root_extension(const board::Position& child, board::Move m, int us, board::Bitboard passed);

// The first legal move of the root in the order the root list starts with;
// 0 when there is none.
board::Move first_legal_move(Worker& w, const board::Position& root);

// Tells the front end about a line of the root (and remembers the first line
// as the one the answer comes from).  multipv 0: the only line, printed
// without a number; 1, 2, ...: the place of the line among several.
void report_line(Worker& w, bool completed, int depth, int score, const board::Move* pv,
                 int multipv = 0);

// Several principal lines: once root_search has placed the best move of an
// iteration first (its line in root_list[0].pv), the next lines - 1 places
// are filled the same way, each from the moves not placed yet, and the first
// lines places are put in order.  Returns how many lines there are (no more
// than the root has moves), 0 when the search was stopped.
int root_search_lines(Worker& w, board::Position& root, int depth, int lines);
// Puts the first `lines` root moves in order of score, best first, equal
// scores in the order they were found (both searches' MultiPV lines).
void sort_root_lines(Worker& w, int lines);

} // namespace search
