// The fixed search benchmark: a built-in list of positions, each searched to a
// fixed iteration limit from a fresh search state.  The node total depends only
// on the search, never on the clock, so it is the same on every run and machine.
#include "diag/bench.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "board/move.h"
#include "board/position.h"
#include "core/clock.h"
#include "core/text.h"
#include "eval/evaluate.h"
#include "eval/nnue_network.h"
#include "gen/movetext.h"
#include "search/driver.h"
#include "search/seam.h"
#include "search/signals.h"
#include "search/tt.h"
namespace diag {

namespace {

constexpr int DEFAULT_DEPTH = 10;
// The modern search's iterations are plies, and it prunes far more: the same
// positions need a deeper limit for a signature of some weight.
constexpr int MODERN_DEFAULT_DEPTH = 13;
constexpr int BENCH_HASH_MB = 16;
constexpr double NO_TIME_LIMIT = 31622400.0;

// A position is a FEN ("" = the start position) and the moves played from it,
// so that openings keep their game history for the repetition test.
struct BenchPosition {
    const char* fen;
    const char* moves;
};

const BenchPosition bench_positions[] = {
    // Openings.
    {"", ""},
    {"", "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6"},
    {"", "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6"},
    {"", "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6 c1g5 f8e7"},
    {"", "d2d4 g8f6 c2c4 g7g6 b1c3 f8g7 e2e4 d7d6 g1f3 e8g8"},
    {"", "e2e4 e7e6 d2d4 d7d5 b1c3 f8b4"},
    {"", "c2c4 e7e5 b1c3 g8f6 g2g3 d7d5 c4d5 f6d5"},
    {"", "e2e4 c7c6 d2d4 d7d5 e4e5 c8f5"},
    {"", "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 c2c3 g8f6 d2d4 e5d4 c3d4 c5b4"},
    {"", "d2d4 g8f6 c2c4 e7e6 g1f3 b7b6 g2g3 c8a6"},
    {"", "e2e4 d7d5 e4d5 d8d5 b1c3 d5a5 d2d4 g8f6 g1f3 c8f5"},
    {"", "d2d4 f7f5 g2g3 g8f6 f1g2 g7g6 g1f3 f8g7 e1g1 e8g8 c2c4 d7d6"},
    // Middle games.
    {"", "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7 f1e1 b7b5 a4b3 d7d6 c2c3 e8g8 "
         "h2h3 c6a5 b3c2 c7c5 d2d4 d8c7"},
    {"", "d2d4 d7d5 c2c4 c7c6 g1f3 g8f6 b1c3 d5c4 a2a4 c8f5 e2e3 e7e6 f1c4 f8b4 e1g1 e8g8 "
         "d1e2 b8d7"},
    {"", "e2e4 c7c5 g1f3 b8c6 d2d4 c5d4 f3d4 g7g6 b1c3 f8g7 c1e3 g8f6 f1c4 e8g8 c4b3 d7d6 "
         "f2f3 c8d7 d1d2"},
    {"", "e2e4 e7e6 d2d4 d7d5 b1d2 g8f6 e4e5 f6d7 f1d3 c7c5 c2c3 b8c6 g1e2 c5d4 c3d4 f7f6 "
         "e5f6 d7f6"},
    {"", "d2d4 g8f6 c2c4 e7e6 b1c3 f8b4 d1c2 e8g8 a2a3 b4c3 c2c3 b7b6 c1g5 c8b7 f2f3 h7h6 "
         "g5h4 d7d5"},
    {"", "e2e4 e7e5 g1f3 g8f6 f3e5 d7d6 e5f3 f6e4 d2d4 d6d5 f1d3"},
    // Tactics.
    {"", "e2e4 e7e5 f2f4 e5f4 g1f3 g7g5 h2h4 g5g4 f3e5"},
    {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", ""},
    {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", ""},
    {"r2q1rk1/ppp2ppp/2n5/3pP3/3Pn1b1/2PB1N2/P1Q2PPP/R1B2RK1 w - - 0 1", ""},
    // Endgames.
    {"8/8/8/4k3/8/8/4P3/4K3 w - - 0 1", ""},
    {"8/8/4k3/8/8/8/8/R3K3 w - - 0 1", ""},
    {"1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1", ""},
    {"4k3/8/8/3PK3/8/8/r7/7R w - - 0 1", ""},
    {"7Q/8/8/8/8/1k6/p7/1K6 w - - 0 1", ""},
    {"8/5p1k/6p1/8/3B4/5PP1/5K2/2b5 w - - 0 1", ""},
    {"8/3k4/2n5/2P5/K7/8/5N2/8 w - - 0 1", ""},
    {"8/p7/8/8/8/8/7P/k6K w - - 0 1", ""},
    {"8/P7/8/8/8/5k2/7p/2K5 w - - 0 1", ""},
};
constexpr int BENCH_COUNT = int(sizeof bench_positions / sizeof bench_positions[0]);

// The records of one bench game: the set-up position and the moves after it.
board::Position bench_game[64];

// Sets up position i; returns the record to search, or null when a move of the
// list does not exist in its position.
board::Position* set_up(int i) {
    board::read_fen(bench_game[0], bench_positions[i].fen);
    char moves[512];
    snprintf(moves, sizeof moves, "%s", bench_positions[i].moves);
    char* words[64];
    int n = core::split_words(moves, words, 63);
    for (int k = 0; k < n; k++)
        if (!gen::text_to_move(bench_game[k], bench_game[k + 1], words[k])) return nullptr;
    return &bench_game[n];
}

// The search a word names ("classic" or "modern"); false for any other word.
bool read_search_kind(const char* word, search::SearchKind& kind) {
    if (strcmp(word, "classic") == 0) {
        kind = search::SearchKind::classic;
        return true;
    }
    if (strcmp(word, "modern") == 0) {
        kind = search::SearchKind::modern;
        return true;
    }
    return false;
}

} // namespace

int bench_command(int argc, char** argv, FILE* out, FILE* err) {
    // [DEPTH], the search (a word of its own or after -search) and the
    // network (-net FILE|builtin|off), in any order.  Without them the bench
    // runs what the engine plays by default: the modern search with the
    // built-in network.
    int depth = 0;
    search::SearchKind kind = search::SearchKind::modern;
    const char* net = "builtin";
    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "-net") == 0) {
            if (i + 1 >= argc) {
                fprintf(err, "bench: -net needs FILE, builtin or off\n");
                return 2;
            }
            net = argv[++i];
            continue;
        }
        const bool named = strcmp(argv[i], "-search") == 0 && i + 1 < argc;
        const char* word = named ? argv[++i] : argv[i];
        if (read_search_kind(word, kind)) continue;
        if (named) {
            fprintf(err, "bench: -search needs classic or modern\n");
            return 2;
        }
        depth = atoi(word);
        if (depth < 1 || depth > 99) {
            fprintf(err, "bench: DEPTH must be 1 to 99\n");
            return 2;
        }
    }
    if (depth == 0)
        depth = kind == search::SearchKind::modern ? MODERN_DEFAULT_DEPTH : DEFAULT_DEPTH;
    const bool with_network = strcmp(net, "off") != 0;
    if (with_network) {
        std::unique_ptr<eval::Network> network(new eval::Network);
        char why[160];
        if (!eval::read_network_named(net, *network, why, sizeof why)) {
            fprintf(err, "bench: network %s refused (%s)\n", net, why);
            return 1;
        }
        eval::install_network(*network);
        fprintf(out, "network %s\n", eval::network.name);
    }
    search::tt_free(search::tt);
    if (!search::tt_alloc(search::tt, BENCH_HASH_MB)) {
        fprintf(err, "bench: no memory for the transposition table\n");
        return 1;
    }
    std::unique_ptr<search::Worker> w = search::make_worker();
    search::SearchLimits limits;
    limits.search = kind;
    limits.network = with_network;
    limits.depth = depth;
    limits.budget = NO_TIME_LIMIT;
    limits.hard_limit = 4 * NO_TIME_LIMIT;

    // The clock runs over the searches alone.  Emptying the table and the
    // histories before each position is a fixed cost, the same for every
    // search kind, that would weigh most on the kind that searches the fewest
    // nodes; so it is done here, off the clock, instead of by the search.
    uint64_t total = 0;
    double elapsed = 0;
    for (int i = 0; i < BENCH_COUNT; i++) {
        board::Position* root = set_up(i);
        if (!root) {
            fprintf(err, "bench: position %d has a move that is not legal\n", i + 1);
            return 1;
        }
        // Every position from a fresh history and an empty table.
        search::tt_clear(search::tt);
        search::forget_histories(*w);
        w->first_search = 0;
        search::reset_signals(false);
        search::SearchResult r;
        const double start = core::now_seconds(0);
        search::think(*w, *root, limits, nullptr, r);
        elapsed += core::now_seconds(0) - start;
        char st[16], best[8] = "0000";
        search::score_text(r.score, st);
        if (r.best) board::move_to_text(r.best, best);
        fprintf(out, "position %2d  bestmove %-5s  score %-10s  nodes %llu\n", i + 1, best, st,
                (unsigned long long)r.nodes);
        total += r.nodes;
    }
    if (elapsed < 0.001) elapsed = 0.001;
    fprintf(out, "Nodes searched: %llu\n", (unsigned long long)total);
    fprintf(out, "Nodes/second: %llu\n", (unsigned long long)(double(total) / elapsed));
    return 0;
}

} // namespace diag
