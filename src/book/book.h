// The opening book: an open-addressing table of 16-byte records, stored on disk
// as an array of little-endian records without a header.
#pragma once
#include <cstddef>
#include <cstdint>

#include "board/position.h"
#include "search/worker.h"

namespace book {

// Byte offsets on disk: key_lo 0, key_hi 4, score 8, searched 10, in_book 12,
// spare 14.  The file is encoded field by field, so the in-memory layout of the
// record only has to match for readability, not for correctness.
struct BookEntry {
    uint32_t key_lo;
    uint32_t key_hi;
    int16_t score;     // for the side to move, centipawns
    uint16_t searched; // effort of the search that scored the position; 0 = not searched
    uint16_t in_book;  // non-zero: the record is occupied
    uint16_t spare;    // always 0
};
static_assert(sizeof(BookEntry) == 16);

constexpr int BOOK_RECORD_BYTES = 16;
constexpr int BOOK_RECORDS = 1 << 20; // what book_init creates (16 MB on disk)

// count is a power of two and mask = count - 1, so that key_lo & mask addresses
// a record that exists.
struct Book {
    int count;
    int mask;
    BookEntry* data;
};

// --- the table (book_table.cpp) ---

// Allocates count records (a power of two), all unoccupied.  Returns 0, or -1
// when the memory cannot be had.  b must be empty (data null).
int book_alloc(Book& b, int count);
void book_free(Book& b);
// The record of key, or else the first unoccupied record of its probe run; null
// when the table is full and the key is not in it.
BookEntry* book_lookup(Book& b, uint64_t key);
// The record of key when it is occupied by that key, else null.
const BookEntry* book_find(const Book& b, uint64_t key);
// Writes the record of key unless that would lower its `searched`.  Returns 1
// when the record was written, 0 when it was left alone or the table is full.
int book_store(Book& b, uint64_t key, int score, int searched, int in_book);
// A new book of BOOK_RECORDS records holding the start position (unsearched).
int book_init(Book& b);
// Enters every position of a line of moves from the start position, unsearched.
// Returns the number of moves, or -1 (with a message on standard error, and the
// book unchanged) when a word is not a legal move of its position.
int book_add_line(Book& b, const char* text);
// 1 when a position with c's key lies on the path that led to c (its prev chain).
int on_path(const board::Position& c);

// --- the file (book_file.cpp) ---

// Returns 0 and fills b (which must be empty), or -1 with a message on standard
// error when the file is missing, empty, or not a power-of-two number of records.
int book_read(Book& b, const char* path);
// The same with the reason of a refusal written into why (cap bytes) instead.
int book_read(Book& b, const char* path, char* why, size_t cap);
// Writes the book to path + "_tmpX", flushes it to disk and renames it over
// path.  Returns 0, or -1 with a message on standard error (the old file stays).
int book_write(const Book& b, const char* path);

// --- the report (report.cpp) ---

// Prints the counts and the book lines of the start position; 0, or -1 when
// the book cannot be read.
int book_report(const char* path);
// Negamax value of p over the searched book positions, -32001 when p has no
// searched book move; line receives the principal book line (at most 63 moves,
// zero-terminated; line holds 64 moves).
int book_value(const Book& b, const board::Position& p, board::Move* line);
// One book move of a position: its value for the side that makes it and the
// principal book line it starts (the move first, zero-terminated).
constexpr int BOOK_LINE_MOVES = 65; // the move, a child line of 63, the terminator
constexpr int MAX_BOOK_MOVES = 256; // more than any position's legal moves
struct BookMove {
    int value;
    board::Move line[BOOK_LINE_MOVES];
};
// The searched book moves of p (at most cap), best first in the order the
// report prints them; returns their number (0: p is outside the book).  The
// records before p (its prev chain) count as on the path.
int book_moves(const Book& b, const board::Position& p, BookMove* out, int cap);
// The index of the move to play among moves[0 .. n), sorted best first: random
// (any number) chooses among the moves within variety centipawns of the best
// (ties included); variety 0 always gives 0, the report's first move.  -1 when
// n is 0.
int book_pick(const BookMove* moves, int n, int variety, uint64_t random);
// Prints the book moves of p with their values and lines, best first.
void book_lines(const Book& b, const board::Position& p);

// --- the builder (builder.cpp) ---

constexpr int BUILD_DEFAULT_BUDGET = 60; // units of 600,000 nodes per search
constexpr int BUILD_LAST_LIMIT = 70;     // last ply limit of a build

// Grows the book in path ply limit by ply limit, 1 .. last_limit, writing it
// back after every expansion.  Returns 0, or -1 when the book cannot be read or
// written.  Expects the transposition table allocated (it runs without one).
int book_build(const char* path, int budget, int last_limit);
// Searches the first unsearched book position below p (best lines first) that
// is fewer than limit plies from the start and enters its children.  1 when it
// expanded a position, else 0.  w is the builder's search state, kept from
// search to search.
int book_expand(search::Worker& w, Book& b, board::Position& p, int limit, int budget);
// Node-limited iterative deepening of p on w (no new iteration after budget x
// 600,000 nodes).  candidates 0: out receives the principal variation (64
// moves); candidates 1: out receives the candidate list (at most 8 moves,
// zero-terminated; 64 moves of room).
int book_search(search::Worker& w, board::Position& p, int budget, int candidates,
                board::Move* out);

} // namespace book
