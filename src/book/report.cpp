// The book report: the counts of a book file and the minimax lines of every
// book move of the start position.
#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/move.h"
#include "book/book.h"
#include "core/exchange_sort.h"
#include "gen/staged.h"

namespace book {

namespace {

constexpr int NO_VALUE = -32001;

// The searched record of c, or null.  A position already on the path that led
// to c counts as not searched, so a cycle of book moves ends the walk.
const BookEntry* searched_child(const Book& b, const board::Position& c) {
    const BookEntry* e = book_find(b, c.key);
    if (!e || e->searched == 0 || on_path(c)) return nullptr;
    return e;
}

// Value of the book move into c for the side that made it: the negated negamax
// value of c, or the negated stored score when c has no searched book move.
int child_value(const Book& b, const board::Position& c, const BookEntry& e, board::Move* line) {
    int v = book_value(b, c, line);
    return v == NO_VALUE ? -e.score : -v;
}

// Calls f(m, c, e) for every legal move m of p, in generation order, whose child
// c has a searched book record e (a position on the path counts as not searched).
template <class F> void for_each_searched_child(const Book& b, const board::Position& p, F&& f) {
    const int us = board::side_to_move(p);
    gen::MoveGen g;
    gen::gen_init(p, g, gen::GEN_FULL, 0, 0, 0);
    board::Position c;
    while (board::Move m = gen::gen_next(g)) {
        board::make_move(p, c, m);
        if (board::in_check(c, us)) continue;
        if (const BookEntry* e = searched_child(b, c)) f(m, c, *e);
    }
}

} // namespace

int book_value(const Book& b, const board::Position& p, board::Move* line) {
    int best = NO_VALUE;
    line[0] = 0;
    board::Move child_line[64];
    for_each_searched_child(b, p, [&](board::Move m, const board::Position& c, const BookEntry& e) {
        int v = child_value(b, c, e, child_line);
        if (v > best) {
            best = v;
            board::set_line(line, m, child_line);
        }
    });
    return best;
}

int book_moves(const Book& b, const board::Position& p, BookMove* out, int cap) {
    int rows = 0;
    board::Move child_line[64];
    for_each_searched_child(b, p, [&](board::Move m, const board::Position& c, const BookEntry& e) {
        if (rows == cap) return;
        BookMove& row = out[rows++];
        row.value = child_value(b, c, e, child_line);
        // The move and the whole child line (set_line would cut it a move short).
        row.line[0] = m;
        int k = 0;
        for (; child_line[k]; ++k) row.line[k + 1] = child_line[k];
        row.line[k + 1] = 0;
    });
    // Best first, by the engine's exchange sort: equal values do not always
    // keep generation order (see core/exchange_sort.h).
    core::exchange_sort(out, rows,
                        [](const BookMove& x, const BookMove& y) { return x.value > y.value; });
    return rows;
}

int book_pick(const BookMove* moves, int n, int variety, uint64_t random) {
    if (n <= 0) return -1;
    // Without a margin the book plays what the report puts first, even among
    // equals.
    if (variety <= 0) return 0;
    // Sorted best first, so the moves within the margin are a prefix.
    int near = 1;
    while (near < n && moves[near].value >= moves[0].value - variety) ++near;
    return int(random % uint64_t(near));
}

void book_lines(const Book& b, const board::Position& p) {
    // Room for every move a position can have, not just the twenty of the start.
    static BookMove rows[MAX_BOOK_MOVES];
    int n = book_moves(b, p, rows, MAX_BOOK_MOVES);
    char text[(BOOK_LINE_MOVES - 1) * 6 + 1];
    for (int i = 0; i < n; ++i) {
        board::pv_to_text(rows[i].line, text);
        printf("%5d  %s\n", rows[i].value, text);
    }
}

int book_report(const char* path) {
    Book b;
    if (book_read(b, path) != 0) return -1;
    int size = 0, searched = 0;
    for (int i = 0; i < b.count; ++i) {
        if (b.data[i].in_book == 0) continue;
        ++size;
        if (b.data[i].searched != 0) ++searched;
    }
    printf("   Total book size: %8d\n", size);
    printf("Positions searched: %8d\n\n", searched);
    board::Position start;
    board::read_fen(start, "");
    book_lines(b, start);
    fflush(stdout);
    book_free(b);
    return 0;
}

} // namespace book
