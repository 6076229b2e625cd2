// The book builder: walks the book tree best lines first, scores the first
// unsearched position with two node-limited searches and enters its best reply
// and, when the position is open, the replies that scored close to the best.
#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/move.h"
#include "book/book.h"
#include "gen/staged.h"
#include "search/driver.h"
#include "search/root.h"
#include "search/tt.h"
#include "shell/services.h"
#include "shell/uci.h"

namespace book {

namespace {

constexpr int CANDIDATE_MARGIN = 6;
constexpr int DECIDED_SCORE = 130; // beyond this only the best reply is entered
constexpr int CANDIDATE_CHILDREN = 4;
constexpr int LAST_ROOT_DEPTH = 191;
constexpr int UNSCORED = -99999;

// Plays the role of the driver's first-search flag for the builder's searches:
// history and table start fresh once, then carry over from search to search.
int builder_first_search = 1;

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

int book_search(board::Position& p, int budget, int candidates, board::Move* out) {
    search::begin_search(p, builder_first_search);
    // Only the node budget ends a builder search: the hard limit lies far ahead
    // on the clock that the polls read (CPU or wall clock, as the cpu setting
    // says), and the polls leave the input alone, since the builder takes no
    // commands.
    const double start = shell::now_seconds(shell::settings.cpu);
    shell::pondering = 0;
    search::quiet_root = 1;
    const int saved_poll_input = search::poll_input;
    search::poll_input = 0;
    search::start_time = start;
    search::hard_limit = start + 9999999.0;
    search::soft_easy = search::soft_stable = search::soft_changed = search::hard_limit;
    const uint64_t limit = uint64_t(budget) * 600000ull;

    out[0] = 0;
    int score = 0;
    for (int depth = 3;; depth += 2) {
        score = candidates
                    ? search::candidate_root_search(p, depth, -32001, 32001, out, CANDIDATE_MARGIN)
                    : search::root_search(p, depth, -32001, 32001, out);
        if (score > 31799 || score < -31799 || depth >= LAST_ROOT_DEPTH ||
            board::node_count >= limit)
            break;
    }
    search::poll_input = saved_poll_input;
    return score;
}

int book_expand(Book& b, board::Position& p, int limit, int budget) {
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
        double t0 = shell::now_seconds(0);

        board::Move cand[64] = {};
        board::Move pv[64] = {};
        book_search(p, budget, 1, cand);
        int f = book_search(p, budget, 0, pv);
        // The stored effort must stay above 0, or p would count as unsearched and
        // be searched again at once.
        book_store(b, p.key, f, budget < 1 ? 1 : budget > 65535 ? 65535 : budget, 1);
        fprintf(stderr, "limit %d  score %d  time %.1f s  line %s\n", limit, f,
                shell::now_seconds(0) - t0, path[0] ? path : "(start position)");

        // A position without moves (mate or stalemate) has no reply to enter.
        if (pv[0] == 0) return 1;
        enter_child(b, p, pv[0]);
        if (f > DECIDED_SCORE || f < -DECIDED_SCORE) return 1;
        for (int i = 0; i < CANDIDATE_CHILDREN && cand[i] != 0; ++i) enter_child(b, p, cand[i]);
        return 1;
    }

    // Children best first: searched ones by their stored score, the others after.
    board::Move moves[256];
    int values[256];
    int n = 0;
    const int us = board::side_to_move(p);
    gen::MoveGen g;
    gen::gen_init(p, g, gen::GEN_FULL, 0, 0, 0);
    board::Position c;
    while (board::Move m = gen::gen_next(g)) {
        board::make_move(p, c, m);
        if (board::in_check(c, us)) {
            --board::node_count;
            continue;
        }
        const BookEntry* e = book_find(b, c.key);
        moves[n] = m;
        values[n] = e && e->searched != 0 && !on_path(c) ? -e->score : UNSCORED;
        ++n;
    }
    for (int i = 0; i < n - 1; ++i)
        for (int j = i + 1; j < n; ++j)
            if (values[j] > values[i]) {
                int tv = values[i];
                values[i] = values[j];
                values[j] = tv;
                board::Move tm = moves[i];
                moves[i] = moves[j];
                moves[j] = tm;
            }
    for (int i = 0; i < n; ++i) {
        board::make_move(p, c, moves[i]);
        // A position already on the path counts as not in the book: walking
        // into it again would only repeat the walk above it.
        if (!book_find(b, c.key) || on_path(c)) continue;
        if (book_expand(b, c, limit, budget)) return 1;
    }
    return 0;
}

int book_build(const char* path, int budget, int last_limit) {
    Book b;
    if (book_read(b, path) != 0) return -1;
    board::Position start;
    board::read_fen(start, "");
    int status = 0;
    for (int limit = 1;;) {
        int e = book_expand(b, start, limit, budget);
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
