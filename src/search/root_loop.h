// The root loops of both searches: one iteration over the root list and the
// MultiPV lines built from it, with the search of a root move as their
// parameter.  Iterations are the driver's (1, 2, ...); what depth one means
// is the search's own business.
#pragma once
#include "board/position.h"
#include "search/draws.h"
#include "search/root_rules.h"
#include "search/worker.h"

namespace search {

// How one search orders and searches the moves of the root.
struct RootMoveSearch {
    // The order of the root list, built at the first iteration.
    RootMoveOrder order;
    // Readies the root for an iteration once its list is built (null: nothing
    // to do).
    void (*prepare)(Worker& w, board::Position& root, int iteration);
    // The score for the root's side of child, reached by root move m and its
    // check flag set, searched with the window (alpha, beta); zero_window:
    // the null window (alpha, alpha + 1) of a move expected to fail low.
    // line receives the child's line.
    int (*search)(Worker& w, board::Position& root, board::Position& child, board::Move m,
                  int iteration, int alpha, int beta, bool zero_window, board::Move* line);
    // How the search tells a root move that repeats the game.
    SameBy repetition;
};

// One iteration over w's root list, window (alpha, beta); the moves before
// first are left out (the lines of MultiPV already placed).  The first
// iteration builds the list in the search's order, scores every move exactly, sorts the list and
// picks the easy move; a later one brings its best move to the front of the
// moves it searched, unless it failed low.  From the fifth iteration on,
// each move that becomes best above alpha is shown (with one line asked
// for).  pv receives the best line; 0 when the search was stopped.
int root_iteration(Worker& w, board::Position& root, int iteration, int alpha, int beta,
                   board::Move* pv, const RootMoveSearch& s, int first = 0);

// The book builder's iteration: like root_iteration with the full window,
// but after the first iteration every move but the first is searched with a
// window reaching margin + 1 below alpha, and the moves within margin of
// alpha are written to out (at most 8, each followed by 0, the lowest-scored
// one left out).  Reports nothing.
int candidate_iteration(Worker& w, board::Position& root, int iteration, board::Move* out,
                        int margin, const RootMoveSearch& s);

// Several principal lines: once an iteration has placed its best move first
// (its line in root_list[0].pv), the next lines - 1 places are filled the
// same way, each from the moves not placed yet, and the first lines places
// are put in order.  Returns how many lines there are (no more than the root
// has moves), 0 when the search was stopped.
int root_lines(Worker& w, board::Position& root, int iteration, int lines, const RootMoveSearch& s);

} // namespace search
