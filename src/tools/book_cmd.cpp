// The opening-book tools: create a book, enter a line of moves, grow a book.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "book/book.h"
#include "core/text.h"
#include "search/tt.h"
#include "tools/commands.h"

namespace tools {

// These commands turn their arguments into calls on the book code and its outcome into an exit
// status: 2 for a usage mistake, 1 for a failure, 0 for success. Creating a book and entering a
// line work on a book in memory, written to the path and then freed, while growing hands the path
// itself to the builder. Entering a line needs a readable book at the path first.
int cmd_book_init(int argc, char** argv) {
    if (argc != 1) {
        fprintf(stderr, "usage: orlo-tools book-init PATH\n");
        return 2;
    }
    // A grown book holds hours of searches; never replace one by an empty book.
    if (core::file_exists(argv[0])) {
        fprintf(stderr, "book-init: %s already exists\n", argv[0]);
        return 1;
    }
    book::Book b;
    if (book::book_init(b) != 0) return 1;
    int status = book::book_write(b, argv[0]) == 0 ? 0 : 1;
    book::book_free(b);
    return status;
}

int cmd_book_add_line(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: orlo-tools book-add-line PATH MOVE...\n");
        return 2;
    }
    static char text[16384];
    size_t len = 0;
    for (int i = 1; i < argc; ++i) {
        size_t n = strlen(argv[i]);
        // The 2 leaves room for a separating space and the terminator, so a first word may have at
        // most 16382 characters.
        if (len + n + 2 > sizeof text) {
            fprintf(stderr, "book-add-line: the line is too long\n");
            return 1;
        }
        if (len) text[len++] = ' ';
        memcpy(text + len, argv[i], n);
        len += n;
        text[len] = '\0';
    }
    book::Book b;
    if (book::book_read(b, argv[0]) != 0) return 1;
    int status = 1;
    // When the line is refused the write is skipped, so the file stays as it was.
    if (book::book_add_line(b, text) >= 0 && book::book_write(b, argv[0]) == 0) status = 0;
    book::book_free(b);
    return status;
}

namespace {

// A whole decimal number within lo..hi, or -1.
int parse_count(const char* s, int lo, int hi) {
    char* end = nullptr;
    long v = strtol(s, &end, 10);
    // Rejects text without digits, trailing characters as in "60k", and overflow, which strtol
    // clamps to a value beyond hi.
    if (end == s || *end != '\0' || v < lo || v > hi) return -1;
    return int(v);
}

} // namespace

int cmd_book_build(int argc, char** argv) {
    const char* usage = "usage: orlo-tools book-build PATH [-budget N] [-plies L]\n"
                        "  N: nodes per search in units of 600,000 (1..100000, default 60)\n"
                        "  L: last ply limit (1..255, default 70)\n";
    if (argc < 1 || argv[0][0] == '-') {
        fputs(usage, stderr);
        return 2;
    }
    int budget = book::BUILD_DEFAULT_BUDGET;
    int plies = book::BUILD_LAST_LIMIT;
    for (int i = 1; i < argc; i += 2) {
        int* target = strcmp(argv[i], "-budget") == 0  ? &budget
                      : strcmp(argv[i], "-plies") == 0 ? &plies
                                                       : nullptr;
        // An unknown option, a missing value and a bad number all become -1; 300 passes for
        // -budget but not for -plies.
        int v = target && i + 1 < argc
                    ? parse_count(argv[i + 1], 1, target == &budget ? 100000 : 255)
                    : -1;
        if (v < 0) {
            fprintf(stderr, "book-build: bad option %s\n", argv[i]);
            fputs(usage, stderr);
            return 2;
        }
        *target = v;
    }
    // A failed allocation is only reported, and the build still runs.
    if (!search::tt_alloc(search::tt, 32)) fprintf(stderr, "book-build: no hash table\n");
    int status = book::book_build(argv[0], budget, plies) == 0 ? 0 : 1;
    search::tt_free(search::tt);
    return status;
}

} // namespace tools
