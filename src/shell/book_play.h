// The engine's own book in play: the options that name it, its reading at the
// next isready or go after they change, and the answer of a book position.
// Everything here runs on the UCI thread; the search never reads the book.
#pragma once
#include "board/position.h"
#include "shell/timecontrol.h"

namespace shell {

constexpr int MAX_BOOK_VARIETY = 1000; // centipawns
extern const char* const default_book_file;

// OwnBook, BookFile and BookVariety.  A new OwnBook or BookFile takes effect
// at the next refresh_book.
void set_own_book(bool on);
void set_book_file(const char* path);
void set_book_variety(int centipawns);
bool own_book();
const char* book_file();
int book_variety();

// Reads the book named by BookFile when OwnBook or BookFile has been set since
// the last read, and says on an info string what came of it; a book that
// cannot be used turns book play off until a later read succeeds (OwnBook
// stays as set).  isready and go call it, so a game never waits for the file
// at every move.
void refresh_book();
// Whether this go may be answered from the book: only in a game's own time
// (a clock or a move time), never for an analysis or a search with a fixed
// depth, node count or mate length.
bool book_play_allowed(const GoLimits& g, bool ponder);
// When OwnBook is on, a book is in use and root has searched book moves:
// prints the book move's info lines and its bestmove (started: the time of
// the go) and returns true.  Otherwise prints nothing and returns false.
bool answer_from_book(const board::Position& root, double started);

} // namespace shell
