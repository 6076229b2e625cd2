// Iterative deepening: the one entry point of a search, whichever search
// the limits name.
#pragma once
#include "board/position.h"
#include "search/limits.h"
#include "search/worker.h"

namespace search {

// Searches root (with the records before it, for the repetition test) on w
// within limits, hands its info lines to reporter (none: silent) and fills out.
// The caller resets the signals (reset_signals) before, and answers after.
void think(Worker& w, const board::Position& root, const SearchLimits& limits,
           const Reporter* reporter, SearchResult& out);

// The shared per-search reset that precedes the search's own (SearchCalls::
// begin, search/seam.h): the counters, the evaluation of limits for w's
// caches, the root's incremental evaluation fields, the history the root list
// is ordered by while first_search is set, and the table (cleared while
// first_search is set, which then clears it; new generation).
void begin_search(Worker& w, board::Position& root, const SearchLimits& limits);

// "cp N" or "mate N"; out holds at least 16 bytes.
void score_text(int score, char* out);

} // namespace search
