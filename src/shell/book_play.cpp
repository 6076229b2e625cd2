#include "shell/book_play.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "book/book.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/settings.h"
#include "search/wdl.h"
#include "shell/game_random.h"
#include "shell/options.h"
#include "shell/report.h"
#include "shell/uci.h"

namespace shell {

const char* const default_book_file = "orlo.book";

namespace {

bool own_book_option = false;
char book_path[968] = "orlo.book";
int variety_option = 0;
bool book_stale = false; // OwnBook or BookFile set since the last read
book::Book in_use{};     // data null: no book moves are played

// What came of a read, for the user and the log.
void say(const char* text) {
    fputs(text, stdout);
    fflush(stdout);
    core::log_write("%s", text);
}

// What makes a book that book_read accepts unfit for play, or null.  Every
// writer leaves the spare field 0, so another value is a file of something
// else that happens to have a power-of-two size.
const char* content_fault(const book::Book& b, int& positions, int& searched) {
    positions = searched = 0;
    for (int i = 0; i < b.count; ++i) {
        const book::BookEntry& e = b.data[i];
        if (e.spare != 0) return "malformed: a record's spare field is not 0";
        if (e.in_book == 0) continue;
        ++positions;
        if (e.searched != 0) ++searched;
    }
    if (searched == 0) return "it holds no searched position";
    return nullptr;
}

} // namespace

void set_own_book(bool on) {
    own_book_option = on;
    book_stale = true;
}

void set_book_file(const char* path) {
    snprintf(book_path, sizeof book_path, "%s", path);
    book_stale = true;
}

void set_book_variety(int centipawns) {
    variety_option = std::clamp(centipawns, 0, MAX_BOOK_VARIETY);
}

bool own_book() {
    return own_book_option;
}

const char* book_file() {
    return book_path;
}

int book_variety() {
    return variety_option;
}

void refresh_book() {
    if (!book_stale) return;
    book_stale = false;
    book::book_free(in_use);
    if (!own_book_option) return;
    char text[2200];
    char why[1200];
    if (book_path[0] == '\0' || strcasecmp(book_path, "<empty>") == 0) {
        say("info string book not loaded (no BookFile given): no book moves are played\n");
        return;
    }
    book::Book b{};
    if (book::book_read(b, book_path, why, sizeof why) != 0) {
        snprintf(text, sizeof text, "info string book not loaded (%s): no book moves are played\n",
                 why);
        say(text);
        return;
    }
    int positions, searched;
    if (const char* fault = content_fault(b, positions, searched)) {
        book::book_free(b);
        snprintf(text, sizeof text,
                 "info string book %s not loaded (%s): no book moves are played\n", book_path,
                 fault);
        say(text);
        return;
    }
    in_use = b;
    snprintf(text, sizeof text, "info string book %s loaded: %d positions, %d searched\n",
             book_path, positions, searched);
    say(text);
}

bool book_play_allowed(const GoLimits& g, bool ponder) {
    bool game_time = g.has_wtime || g.has_btime || g.movetime > 0;
    bool analysis = g.infinite || ponder || g.searchmoves_words > 0;
    bool fixed = g.depth > 0 || g.nodes > 0 || g.mate > 0;
    // The book holds standard games only.
    return game_time && !analysis && !fixed && !chess960_option;
}

bool answer_from_book(const board::Position& root, double started) {
    if (!own_book_option || !in_use.data) return false;
    // Called on the UCI thread only, between searches.
    static book::BookMove moves[book::MAX_BOOK_MOVES];
    int n = book::book_moves(in_use, root, moves, book::MAX_BOOK_MOVES);
    if (n == 0) return false;
    uint64_t random = variety_option > 0 ? game_random() : 0;
    const book::BookMove& m = moves[book::book_pick(moves, n, variety_option, random)];
    // No search scored the value: its figures are read with the model of the
    // evaluation the engine is set to play with.
    print_book_answer(m.line, m.value, search::wdl_material(root), network_wanted(),
                      core::now_seconds(core::settings.cpu) - started);
    return true;
}

} // namespace shell
