// The opening book: an open-addressing table of 16-byte records, stored on disk
// byte for byte (little-endian, no header).
#pragma once
#include <cstdint>

#include "board/position.h"

namespace book {

struct BookEntry {
    uint32_t key_lo;
    uint32_t key_hi;
    int16_t score;
    uint16_t searched;
    uint16_t in_book;
    uint16_t spare;
};
static_assert(sizeof(BookEntry) == 16);

struct Book {
    int count;
    int mask;
    BookEntry* data;
};

// Returns 0 and fills book, or -1 (with a message on standard error) when the
// file is missing, empty or not a power-of-two number of records.
int book_read(Book& b, const char* path);
void book_free(Book& b);
int book_report(const char* path);
int book_value(Book& b, const board::Position& p, board::Move* line);
void book_lines(Book& b, const board::Position& p);
BookEntry* book_lookup(Book& b, uint64_t key);

void book_init(Book& b);
int book_add_line(Book& b, const char* text);
void book_store(Book& b, uint64_t key, int score, int searched, int in_book);
int book_write(Book& b, const char* path);
int book_build(const char* path, int budget, int last_limit);
int book_expand(Book& b, board::Position& p, int limit, int budget);
int book_search(board::Position& p, int budget, int candidates, board::Move* out);

} // namespace book
