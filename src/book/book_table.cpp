// The book as an open-addressing table: placement, lookup, stores and the two
// ways of entering unsearched positions.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/attacks.h"
#include "board/move.h"
#include "book/book.h"
#include "core/text.h"
#include "gen/movetext.h"

namespace book {

int book_alloc(Book& b, int count) {
    b.count = 0;
    b.mask = 0;
    b.data = static_cast<BookEntry*>(std::calloc(size_t(count), sizeof(BookEntry)));
    if (!b.data) {
        fprintf(stderr, "book: cannot allocate %d records\n", count);
        return -1;
    }
    b.count = count;
    b.mask = count - 1;
    return 0;
}

void book_free(Book& b) {
    std::free(b.data);
    b.data = nullptr;
    b.count = 0;
    b.mask = 0;
}

// A record belongs to a key only while it is occupied: an unoccupied record ends
// every probe run, whatever key bits it still holds.
static bool holds(const BookEntry& e, uint64_t key) {
    return e.key_lo == uint32_t(key) && e.key_hi == uint32_t(key >> 32);
}

BookEntry* book_lookup(Book& b, uint64_t key) {
    int i = int(uint32_t(key)) & b.mask;
    // One full turn at most: a table with no unoccupied record would otherwise
    // be probed for ever for a key it does not hold.
    for (int n = 0; n < b.count; ++n) {
        BookEntry& e = b.data[i];
        if (e.in_book == 0 || holds(e, key)) return &e;
        i = (i + 1) & b.mask;
    }
    return nullptr;
}

const BookEntry* book_find(const Book& b, uint64_t key) {
    const BookEntry* e = book_lookup(const_cast<Book&>(b), key);
    return e && e->in_book != 0 ? e : nullptr;
}

int book_store(Book& b, uint64_t key, int score, int searched, int in_book) {
    BookEntry* e = book_lookup(b, key);
    if (!e) return 0;
    // A record can be unoccupied and still carry an old searched value (a file
    // edited by hand); only the record of this key may refuse a lower one.
    if (e->in_book != 0 && searched < e->searched) return 0;
    e->key_lo = uint32_t(key);
    e->key_hi = uint32_t(key >> 32);
    e->score = int16_t(score);
    e->searched = uint16_t(searched);
    e->in_book = uint16_t(in_book);
    e->spare = 0;
    return 1;
}

int book_init(Book& b) {
    if (book_alloc(b, BOOK_RECORDS) != 0) return -1;
    board::Position start;
    board::read_fen(start, "");
    book_store(b, start.key, 0, 0, 1);
    return 0;
}

int on_path(const board::Position& c) {
    for (const board::Position* q = c.prev; q; q = q->prev)
        if (q->key == c.key) return 1;
    return 0;
}

namespace {

constexpr int MAX_LINE_TEXT = 16384;
constexpr int MAX_LINE_MOVES = 1023;

char line_text[MAX_LINE_TEXT];
char* line_words[MAX_LINE_MOVES + 2];
board::Position line_pos[MAX_LINE_MOVES + 1];

} // namespace

int book_add_line(Book& b, const char* text) {
    size_t len = strlen(text);
    if (len >= sizeof line_text) {
        fprintf(stderr, "book: line of %zu characters is too long\n", len);
        return -1;
    }
    memcpy(line_text, text, len + 1);
    int n = core::split_words(line_text, line_words, MAX_LINE_MOVES + 1);
    if (n > MAX_LINE_MOVES) {
        fprintf(stderr, "book: a line holds at most %d moves\n", MAX_LINE_MOVES);
        return -1;
    }
    // Every move is checked before anything is stored, so a bad line leaves the
    // book as it was.
    board::read_fen(line_pos[0], "");
    for (int i = 0; i < n; ++i) {
        const board::Position& p = line_pos[i];
        board::Position& next = line_pos[i + 1];
        if (!gen::text_to_move(p, next, line_words[i]) ||
            board::in_check(next, board::side_to_move(p))) {
            fprintf(stderr, "book: \"%s\" is not a legal move after %d moves of the line\n",
                    line_words[i], i);
            return -1;
        }
    }
    for (int i = 1; i <= n; ++i) book_store(b, line_pos[i].key, 0, 0, 1);
    return n;
}

} // namespace book
