// The one place where what the search reports becomes text: the `info` lines
// on standard output, the matching lines of the log, and the answer.
#pragma once
#include "board/position.h"
#include "search/limits.h"

namespace shell {

// Prints the info line of r and, for a completed iteration, its log line.
void print_report(const search::SearchReport& r);
// The reporter the engine's searches use (print_report).
extern const search::Reporter uci_reporter;

// The log's header of a search of root.
void log_search_start(const board::Position& root);
// "bestmove M [ponder P]" on standard output (unless quiet) and in the log.
void print_answer(const search::SearchResult& r, bool quiet);
// The answer of a book position from its book move: an info line of depth 1
// with the move and its value (no nodes), an info string that names it a book move with
// its book line, and bestmove (pondering on the book's reply when it has one).
// line: the move, then the book line it starts (zero-terminated); material:
// the root's (search/wdl.h), and network: whether the figures take the
// network's model (else the 43 weights'), for the win/draw/loss figures;
// time: seconds since the go.
void print_book_answer(const board::Move* line, int value, int material, bool network, double time);

} // namespace shell
