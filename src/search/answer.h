// The last check of a search's answer before the front end is given it: the
// move is a legal move of the root and the ponder move a legal move of the
// position after it.  It runs once a search, after the search, so it costs
// the search nothing; an answer that fails it is a fault of the engine,
// stopped on in a debug build (ORLO_DEBUG_CHECKS) and mended with a legal
// answer in a release one.
#pragma once
#include "board/position.h"
#include "search/limits.h"
#include "search/root_rules.h"
#include "search/worker.h"

namespace search {

// Is m a legal move of p?  0 is none.
bool is_legal_move(const board::Position& p, board::Move m);

// What is wrong with the answer best, ponder of root: a move that is not a
// legal move (or none while the root has one), or a ponder move that is not a
// legal move of the position after it.
AnswerFault answer_fault(const board::Position& root, board::Move best, board::Move ponder);

// Mends out after fault: an illegal move gives way to the first legal move of
// the count fallbacks, and then goes without a ponder move; an illegal ponder
// move is dropped.
void mend_answer(const board::Position& root, AnswerFault fault, SearchResult& out,
                 const board::Move* fallbacks, int count);

// The driver's last step: checks the answer in out and, on a fault, records it
// in out.fault, reports it (the log; a debug build stops) and mends the answer
// with the last completed line's move, the last line shown or the first legal
// move in the search's order of the root, the first of them that is legal.
void settle_answer(Worker& w, const board::Position& root, SearchResult& out, RootMoveOrder order);

} // namespace search
