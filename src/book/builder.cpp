// The book builder: walks the book tree best lines first, scores the first
// unsearched position with two node-limited searches and enters its best reply
// and, when the position is open, the replies that scored close to the best.
#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/move.h"
#include "book/book.h"
#include "core/clock.h"
#include "core/exchange_sort.h"
#include "gen/staged.h"
#include "search/driver.h"
#include "search/signals.h"

namespace book {

namespace {

constexpr int CANDIDATE_MARGIN = 6;
constexpr int DECIDED_SCORE = 130; // beyond this only the best reply is entered
constexpr int CANDIDATE_CHILDREN = 4;
constexpr int LAST_ITERATION = 95; // depth 191 in half-plies
constexpr int UNSCORED = -99999;
constexpr double NO_TIME_LIMIT = 9999999.0;

// The moves from the set-up position to p, each "%-6s", in the order played.
void path_text(const board::Position& p, char* out, size_t room) {
    const board::Position* chain[1024];
    int n = 0;
    for (const board::Position* q = &p; q->prev && n < 1024; q = q->prev) chain[n++] = q;
    size_t len = 0;
    out[0] = '\0';
    for (int i = n - 1; i >= 0; --i) {
        char mv[8];
        board::move_to_text(chain[i]->last, mv);
        int w = snprintf(out + len, room - len, "%-6s", mv);
        if (w < 0 || size_t(w) >= room - len) break;
        len += size_t(w);
    }
}

void enter_child(Book& b, const board::Position& p, board::Move m) {
    board::Position c;
    board::make_move(p, c, m);
    book_store(b, c.key, 0, 0, 1);
}

} // namespace

int book_search(search::Worker& w, board::Position& p, int budget, int candidates,
                board::Move* out) {
    // Only the node budget ends a builder search, between its iterations; the
    // worker's history and the table carry over from search to search.
    search::SearchLimits limits;
    limits.depth = LAST_ITERATION;
    limits.budget = NO_TIME_LIMIT;
    limits.hard_limit = NO_TIME_LIMIT;
    limits.iteration_nodes = uint64_t(budget) * 600000ull;
    if (candidates) limits.candidate_margin = CANDIDATE_MARGIN;
    search::reset_signals(false);
    search::SearchResult r;
    search::think(w, p, limits, nullptr, r);
    board::copy_line(out, candidates ? r.candidates : r.pv);
    return r.score;
}

int book_expand(search::Worker& w, Book& b, board::Position& p, int limit, int budget) {
    if (p.ctm >= limit) return 0;
    const BookEntry* r = book_lookup(b, p.key);
    // A full table that lacks p could never record the result: searching p would
    // only be repeated for ever.
    if (!r) return 0;
    if (r->in_book == 0 || r->searched == 0) {
        static char path[1024 * 6 + 1];
        path_text(p, path, sizeof path);
        printf("search: %s\n", path);
        fflush(stdout);
        double t0 = core::now_seconds(0);

        board::Move cand[64] = {};
        board::Move pv[64] = {};
        book_search(w, p, budget, 1, cand);
        int f = book_search(w, p, budget, 0, pv);
        // The stored effort must stay above 0, or p would count as unsearched and
        // be searched again at once.
        book_store(b, p.key, f, budget < 1 ? 1 : budget > 65535 ? 65535 : budget, 1);
        fprintf(stderr, "limit %d  score %d  time %.1f s  line %s\n", limit, f,
                core::now_seconds(0) - t0, path[0] ? path : "(start position)");

        // A position without moves (mate or stalemate) has no reply to enter.
        if (pv[0] == 0) return 1;
        enter_child(b, p, pv[0]);
        if (f > DECIDED_SCORE || f < -DECIDED_SCORE) return 1;
        for (int i = 0; i < CANDIDATE_CHILDREN && cand[i] != 0; ++i) enter_child(b, p, cand[i]);
        return 1;
    }

    // Children best first: searched ones by their stored score, the others
    // after.  The quiet moves come in the order of the searches' history, which
    // decides among equal values.
    struct Child {
        board::Move move;
        int value;
    };
    Child children[256];
    int n = 0;
    const int us = board::side_to_move(p);
    gen::MoveGen g;
    gen::gen_init(p, g, gen::GEN_FULL, 0, 0, 0, &w.classic.history);
    board::Position c;
    while (board::Move m = gen::gen_next(g)) {
        board::make_move(p, c, m);
        if (board::in_check(c, us)) continue;
        const BookEntry* e = book_find(b, c.key);
        children[n++] = {m, e && e->searched != 0 && !on_path(c) ? -e->score : UNSCORED};
    }
    core::exchange_sort(children, n,
                        [](const Child& x, const Child& y) { return x.value > y.value; });
    for (int i = 0; i < n; ++i) {
        board::make_move(p, c, children[i].move);
        // A position already on the path counts as not in the book: walking
        // into it again would only repeat the walk above it.
        if (!book_find(b, c.key) || on_path(c)) continue;
        if (book_expand(w, b, c, limit, budget)) return 1;
    }
    return 0;
}

int book_build(const char* path, int budget, int last_limit) {
    Book b;
    if (book_read(b, path) != 0) return -1;
    board::Position start;
    board::read_fen(start, "");
    std::unique_ptr<search::Worker> w = search::make_worker();
    int status = 0;
    for (int limit = 1;;) {
        int e = book_expand(*w, b, start, limit, budget);
        if (book_write(b, path) != 0) {
            status = -1;
            break;
        }
        if (e == 1) continue;
        if (limit >= last_limit) break;
        ++limit;
    }
    if (status == 0 && book_write(b, path) != 0) status = -1;
    book_free(b);
    return status;
}

} // namespace book
