// orlo-tools datagen OUT -games N -nodes N [options]: Orlo plays games against
// itself on several threads, each move a fixed-node search, and appends the
// quiet positions with the search's score and the game's result to OUT as
// 32-byte training records.  What plays is the engine's default, the modern
// search with the built-in network, unless -search and -net name another.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "board/attacks.h"
#include "board/material.h"
#include "board/move.h"
#include "board/position.h"
#include "core/clock.h"
#include "eval/evaluate.h"
#include "eval/nnue_network.h"
#include "gen/movelist.h"
#include "search/draws.h"
#include "search/driver.h"
#include "search/move_class.h"
#include "search/scores.h"
#include "search/tt.h"
#include "search/worker.h"
#include "tools/commands.h"
#include "tune/records.h"

namespace tools {

namespace {

const char* const usage_text =
    "usage: orlo-tools datagen OUT -games N -nodes N [-threads T] [-seed S]\n"
    "                  [-random-plies P] [-chess960 PERCENT] [-hash MB]\n"
    "                  [-search classic|modern] [-net FILE|builtin|off]\n";

// Openings: a short search must find the position after the random plies
// within this margin, or the plies are drawn again (at most this many times).
constexpr int OPENING_MARGIN = 200;
constexpr int OPENING_TRIES = 100;
// Adjudication.  A win: the score of the side to move is beyond WIN_SCORE, for
// the same side, on WIN_PLIES plies in a row (both sides' searches agree).  A
// draw: from DRAW_FROM_PLY on, every score within DRAW_SCORE on DRAW_PLIES
// plies in a row.  A game that reaches MAX_GAME_PLIES is a draw.
constexpr int WIN_SCORE = 1000;
constexpr int WIN_PLIES = 4;
constexpr int DRAW_SCORE = 10;
constexpr int DRAW_PLIES = 8;
constexpr int DRAW_FROM_PLY = 80;
constexpr int MAX_GAME_PLIES = 400;
constexpr int LAST_ITERATION = 100;
constexpr double NO_TIME_LIMIT = 1e9;
constexpr int HASH_MB_PER_THREAD = 64;
constexpr double PROGRESS_SECONDS = 2.0;

static_assert(MAX_GAME_PLIES < search::MAX_GAME, "a game's line must fit the worker's copy");

struct Args {
    const char* out = nullptr;
    long games = 0;
    long nodes = 0;
    int threads = 0;
    uint64_t seed = 1;
    int random_plies = 8;
    int chess960 = 10; // percent of the games
    int hash_mb = 0;   // 0: HASH_MB_PER_THREAD per thread
    search::SearchKind search = search::SearchKind::modern;
    const char* net = "builtin"; // a network file, builtin, or off: the 43 weights
    bool network = false;        // what net names: a network, or the 43 weights
};

// How a game ended, for the summary.
enum Ending {
    END_MATE,
    END_STALEMATE,
    END_FIFTY,
    END_REPETITION,
    END_MATERIAL,
    END_ADJ_WIN,
    END_ADJ_DRAW,
    END_PLY_CAP,
    ENDINGS
};
const char* const ending_names[ENDINGS] = {"mate",
                                           "stalemate",
                                           "fifty-move rule",
                                           "repetition",
                                           "no mating force",
                                           "adjudicated win",
                                           "adjudicated draw",
                                           "ply cap"};

// One position of a game, before its result is known.
struct Pending {
    board::Position pos;
    int score;
    int ply;
};

// The counts every game thread adds to.
struct Totals {
    std::atomic<long> games{0};
    std::atomic<long> positions{0};
    std::atomic<long> white_wins{0}, draws{0}, black_wins{0};
    std::atomic<long> openings_rejected{0};
    std::atomic<long> ending[ENDINGS] = {};
};

std::atomic<int> interrupted{0};

void on_interrupt(int) {
    interrupted.store(1, std::memory_order_relaxed);
}

// splitmix64: game i's generator is seeded from (seed, i) alone, so a game's
// opening does not depend on which thread plays it or when.
struct Rng {
    uint64_t s;
    uint64_t next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return int(next() % uint64_t(n)); }
};

Rng game_rng(uint64_t seed, long index) {
    Rng r{seed};
    r.s = r.next() ^ (uint64_t(index) * 0xD1B54A32D192ED03ull);
    r.next();
    return r;
}

// The back rank of Chess960 setup n (0..959) in the standard numbering, files
// a..h: the light-squared bishop, the dark-squared one, the queen on the n-th
// free square, the knights by the ten ways to place two on five squares, and
// rook, king, rook on the three squares left.
void chess960_rank(int n, char* rank) {
    static const int knights[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                       {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    for (int f = 0; f < 8; ++f) rank[f] = 0;
    rank[2 * (n % 4) + 1] = 'B';
    n /= 4;
    rank[2 * (n % 4)] = 'B';
    n /= 4;
    // Every piece placed has a free square left for it (n < 960), so when
    // none of the first seven is the one, the last is.
    auto nth_free = [&](int k) {
        for (int f = 0; f < 7; ++f)
            if (!rank[f] && k-- == 0) return f;
        return 7;
    };
    rank[nth_free(n % 6)] = 'Q';
    n /= 6;
    // Both squares are found before either is taken.
    int a = nth_free(knights[n][0]), b = nth_free(knights[n][1]);
    rank[a] = rank[b] = 'N';
    const char rest[3] = {'R', 'K', 'R'};
    for (int i = 0; i < 3; ++i) rank[nth_free(0)] = rest[i];
}

void chess960_fen(int n, char* out) {
    char white[9], black[9];
    chess960_rank(n, white);
    for (int f = 0; f < 8; ++f) black[f] = char(white[f] - 'A' + 'a');
    white[8] = black[8] = '\0';
    sprintf(out, "%s/pppppppp/8/8/8/8/PPPPPPPP/%s w KQkq - 0 1", black, white);
}

int legal_moves(const board::Position& p, board::Move* out) {
    board::Move list[gen::MAX_LIST_ANY_BOARD];
    int n = gen::gen_all(p, list), kept = 0;
    board::Position c;
    for (int i = 0; i < n; ++i) {
        board::make_move(p, c, list[i]);
        if (!board::in_check(c, p.ctm & 1)) out[kept++] = list[i];
    }
    return kept;
}

// One fixed-node search of the worker's game line ending at p; the worker's
// own stop flag is cleared first, as the front end resets its signals.
struct Searched {
    board::Move best;
    int score;
    int depth; // iterations completed: 0 when none finished within the nodes
};

Searched search_position(const Args& a, search::Worker& w, std::atomic<int>& stop,
                         const board::Position& p) {
    search::SearchLimits limits;
    limits.search = a.search;
    limits.network = a.network;
    limits.depth = LAST_ITERATION;
    limits.budget = NO_TIME_LIMIT;
    limits.hard_limit = NO_TIME_LIMIT;
    limits.nodes = uint64_t(a.nodes);
    stop.store(0, std::memory_order_relaxed);
    search::SearchResult r;
    search::think(w, p, limits, nullptr, r);
    return {r.best, r.score, r.depth};
}

struct GameResult {
    int white_result; // 0 loss, 1 draw, 2 win, from White's view
    Ending ending;
    bool abandoned; // interrupted: nothing of the game is written
};

// Plays game number index into records (appended, whole records).
GameResult play_game(const Args& a, long index, search::Worker& w, std::atomic<int>& stop,
                     std::vector<board::Position>& game, std::vector<Pending>& pending,
                     std::vector<uint8_t>& records, Totals& totals) {
    Rng rng = game_rng(a.seed, index);
    const bool chess960 = rng.below(100) < a.chess960;
    char fen[128];
    if (chess960)
        chess960_fen(rng.below(960), fen);
    else
        fen[0] = '\0';

    // The opening: random legal plies, drawn again until the search finds the
    // position within the margin (a few tries give up and keep the last one).
    int ply = 0;
    Searched first{};
    for (int attempt = 0;; ++attempt) {
        board::read_fen(game[0], fen, true);
        game[0].incheck = board::in_check(game[0], game[0].ctm & 1);
        ply = 0;
        bool ok = true;
        for (int i = 0; i < a.random_plies && ok; ++i) {
            board::Move list[256];
            const int n = legal_moves(game[ply], list);
            if (n == 0) {
                ok = false;
                break;
            }
            board::make_move(game[ply], game[ply + 1], list[rng.below(n)]);
            ++ply;
            game[ply].incheck = board::in_check(game[ply], game[ply].ctm & 1);
        }
        board::Move list[256];
        if (ok && legal_moves(game[ply], list) == 0) ok = false;
        if (ok) {
            w.first_search = 1; // each game starts with a fresh history
            first = search_position(a, w, stop, game[ply]);
            // A search too short to finish an iteration cannot judge.
            ok = first.depth == 0 ||
                 (first.score >= -OPENING_MARGIN && first.score <= OPENING_MARGIN);
        }
        if (ok || attempt + 1 >= OPENING_TRIES) break;
        totals.openings_rejected.fetch_add(1, std::memory_order_relaxed);
    }

    pending.clear();
    int win_run = 0, win_side = -1, draw_run = 0;
    GameResult result{1, END_PLY_CAP, false};
    for (bool have_search = true;; have_search = false) {
        if (interrupted.load(std::memory_order_relaxed)) return {1, END_PLY_CAP, true};
        board::Position& p = game[ply];
        const int us = p.ctm & 1;
        board::Move list[256];
        if (legal_moves(p, list) == 0) {
            result = p.incheck ? GameResult{us == 0 ? 0 : 2, END_MATE, false}
                               : GameResult{1, END_STALEMATE, false};
            break;
        }
        if (p.halfmove >= 100) {
            result = {1, END_FIFTY, false};
            break;
        }
        if (search::is_threefold(p)) {
            result = {1, END_REPETITION, false};
            break;
        }
        if (board::no_mating_force(p)) {
            result = {1, END_MATERIAL, false};
            break;
        }
        if (ply >= MAX_GAME_PLIES) break;

        const Searched s = have_search ? first : search_position(a, w, stop, p);
        if (interrupted.load(std::memory_order_relaxed)) return {1, END_PLY_CAP, true};
        // A decided score (a mate or a table result) has no evaluation to learn.
        if (s.depth > 0 && !p.incheck && s.score >= -search::DECIDED_SCORE &&
            s.score <= search::DECIDED_SCORE && !search::is_noisy(p, s.best))
            pending.push_back({p, s.score, ply});

        // Adjudication, on the scores of completed iterations only.
        if (s.depth > 0) {
            const int winner = s.score > WIN_SCORE ? us : s.score < -WIN_SCORE ? us ^ 1 : -1;
            if (winner >= 0 && winner == win_side) {
                ++win_run;
            } else {
                win_side = winner;
                win_run = winner >= 0 ? 1 : 0;
            }
            draw_run = s.score >= -DRAW_SCORE && s.score <= DRAW_SCORE ? draw_run + 1 : 0;
            if (win_run >= WIN_PLIES) {
                result = {win_side == 0 ? 2 : 0, END_ADJ_WIN, false};
                break;
            }
            if (ply >= DRAW_FROM_PLY && draw_run >= DRAW_PLIES) {
                result = {1, END_ADJ_DRAW, false};
                break;
            }
        }
        board::make_move(p, game[ply + 1], s.best);
        ++ply;
        game[ply].incheck = board::in_check(game[ply], game[ply].ctm & 1);
    }

    for (const Pending& e : pending) {
        const int stm_result = (e.pos.ctm & 1) == 0 ? result.white_result : 2 - result.white_result;
        const size_t at = records.size();
        records.resize(at + tune::RECORD_BYTES);
        tune::encode_record(e.pos, e.score, stm_result, e.ply, chess960, records.data() + at);
    }
    return result;
}

struct Output {
    int fd;
    std::mutex lock;
    bool failed = false;
};

// Appends one game's records with one write; a write cut short (a full disk)
// is undone, so that the file always holds whole records.
bool append_game(Output& out, const std::vector<uint8_t>& records) {
    std::lock_guard<std::mutex> guard(out.lock);
    if (out.failed) return false;
    if (records.empty()) return true;
    struct stat st;
    const off_t before = fstat(out.fd, &st) == 0 ? st.st_size : -1;
    size_t done = 0;
    while (done < records.size()) {
        const ssize_t n = write(out.fd, records.data() + done, records.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    if (done == records.size()) return true;
    out.failed = true;
    if (before >= 0 && ftruncate(out.fd, before) != 0)
        fprintf(stderr, "orlo-tools datagen: cannot undo a partial write: %s\n", strerror(errno));
    return false;
}

// A file that ends in part of a record (a run killed while it wrote, where
// the system tore the write, or a short write whose undo failed) would put
// every record appended after it out of step: the part is cut off first.
// Returns false when the file cannot be looked at or cut.
bool cut_torn_record(int fd, const char* path) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    const off_t torn = st.st_size % off_t(tune::RECORD_BYTES);
    if (torn == 0) return true;
    fprintf(stderr,
            "orlo-tools datagen: %s ends in %lld bytes of a record: cut back to its last "
            "whole record\n",
            path, (long long)torn);
    return ftruncate(fd, st.st_size - torn) == 0;
}

void game_thread(const Args& a, std::atomic<long>& next_game, Output& out, Totals& totals) {
    std::unique_ptr<search::Worker> w = search::make_worker();
    // A stop flag of its own makes this worker's searches leave the shared
    // table's contents and generation alone (only the front end's search
    // prepares it) and answer to nothing but their node limit.
    std::atomic<int> stop{0};
    w->stop = &stop;
    std::vector<board::Position> game(size_t(MAX_GAME_PLIES) + 1);
    std::vector<Pending> pending;
    pending.reserve(size_t(MAX_GAME_PLIES) + 1);
    std::vector<uint8_t> records;
    records.reserve((size_t(MAX_GAME_PLIES) + 1) * tune::RECORD_BYTES);
    for (;;) {
        const long index = next_game.fetch_add(1, std::memory_order_relaxed);
        if (index >= a.games || interrupted.load(std::memory_order_relaxed)) return;
        records.clear();
        GameResult r = play_game(a, index, *w, stop, game, pending, records, totals);
        if (r.abandoned) return;
        if (!append_game(out, records)) {
            interrupted.store(1, std::memory_order_relaxed);
            return;
        }
        totals.positions.fetch_add(long(records.size() / tune::RECORD_BYTES),
                                   std::memory_order_relaxed);
        totals.ending[r.ending].fetch_add(1, std::memory_order_relaxed);
        (r.white_result == 2   ? totals.white_wins
         : r.white_result == 0 ? totals.black_wins
                               : totals.draws)
            .fetch_add(1, std::memory_order_relaxed);
        totals.games.fetch_add(1, std::memory_order_relaxed);
    }
}

bool read_long(const char* text, long low, long high, long& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const long v = strtol(text, &end, 10);
    if (*end || errno || v < low || v > high) return false;
    out = v;
    return true;
}

// Fills a from the command line; on a mistake says what is wrong and returns false.
bool parse_args(int argc, char** argv, Args& a) {
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' || arg[1] == '\0') {
            if (a.out) {
                fprintf(stderr, "orlo-tools datagen: more than one output file (%s)\n", arg);
                return false;
            }
            a.out = arg;
            continue;
        }
        if ((strcmp(arg, "-search") == 0 || strcmp(arg, "-net") == 0) && i + 1 >= argc) {
            fprintf(stderr, "orlo-tools datagen: %s needs a value\n", arg);
            return false;
        }
        if (strcmp(arg, "-search") == 0) {
            const char* kind = argv[++i];
            if (strcmp(kind, "classic") == 0) {
                a.search = search::SearchKind::classic;
            } else if (strcmp(kind, "modern") == 0) {
                a.search = search::SearchKind::modern;
            } else {
                fprintf(stderr, "orlo-tools datagen: -search wants classic or modern, not %s\n",
                        kind);
                return false;
            }
            continue;
        }
        if (strcmp(arg, "-net") == 0) {
            a.net = argv[++i];
            continue;
        }
        struct Flag {
            const char* name;
            long low, high;
        };
        static const Flag flags[] = {{"-games", 1, 1000000000}, {"-nodes", 1, 1000000000},
                                     {"-threads", 1, 1024},     {"-seed", 0, 0x7FFFFFFFFFFFFFFF},
                                     {"-random-plies", 0, 100}, {"-chess960", 0, 100},
                                     {"-hash", 1, 65536}};
        const Flag* f = nullptr;
        for (const Flag& g : flags)
            if (strcmp(arg, g.name) == 0) f = &g;
        if (!f) {
            fprintf(stderr, "orlo-tools datagen: unknown option %s\n", arg);
            return false;
        }
        if (i + 1 >= argc) {
            fprintf(stderr, "orlo-tools datagen: %s needs a value\n", arg);
            return false;
        }
        long v = 0;
        if (!read_long(argv[++i], f->low, f->high, v)) {
            fprintf(stderr, "orlo-tools datagen: %s wants a whole number from %ld to %ld, not %s\n",
                    arg, f->low, f->high, argv[i]);
            return false;
        }
        if (f == &flags[0]) a.games = v;
        if (f == &flags[1]) a.nodes = v;
        if (f == &flags[2]) a.threads = int(v);
        if (f == &flags[3]) a.seed = uint64_t(v);
        if (f == &flags[4]) a.random_plies = int(v);
        if (f == &flags[5]) a.chess960 = int(v);
        if (f == &flags[6]) a.hash_mb = int(v);
    }
    if (!a.out) {
        fprintf(stderr, "orlo-tools datagen: no output file\n");
        return false;
    }
    if (!a.games || !a.nodes) {
        fprintf(stderr, "orlo-tools datagen: -games and -nodes are required\n");
        return false;
    }
    return true;
}

void print_counts(const Totals& t, double seconds, FILE* f) {
    const long positions = t.positions.load();
    fprintf(f, "games %ld  positions %ld  %.0f positions/s  +%ld =%ld -%ld (White's view)",
            t.games.load(), positions, seconds > 0 ? double(positions) / seconds : 0.0,
            t.white_wins.load(), t.draws.load(), t.black_wins.load());
}

} // namespace

int cmd_datagen(int argc, char** argv) {
    Args a;
    if (!parse_args(argc, argv, a)) {
        fputs(usage_text, stderr);
        return 2;
    }
    if (a.threads == 0) {
        a.threads = int(std::thread::hardware_concurrency());
        if (a.threads < 1) a.threads = 1;
    }
    if (a.threads > a.games) a.threads = int(a.games);
    if (!use_network_arg("datagen", a.net, a.network)) return 2;
    // What plays, for the summaries: the search and the evaluation by name.
    char player[96];
    snprintf(player, sizeof player, "%s search, %s%s",
             a.search == search::SearchKind::modern ? "modern" : "classic",
             a.network ? "network " : "the 43-weight evaluation",
             a.network ? eval::network.name : "");

    Output out;
    out.fd = open(a.out, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (out.fd < 0) {
        fprintf(stderr, "orlo-tools datagen: cannot write %s: %s\n", a.out, strerror(errno));
        return 2;
    }
    if (!cut_torn_record(out.fd, a.out)) {
        fprintf(stderr, "orlo-tools datagen: cannot cut %s back to whole records: %s\n", a.out,
                strerror(errno));
        close(out.fd);
        return 1;
    }
    const long hash_mb = a.hash_mb ? a.hash_mb : long(HASH_MB_PER_THREAD) * a.threads;
    search::tt_free(search::tt);
    if (!search::tt_alloc(search::tt, int(hash_mb))) {
        fprintf(stderr, "orlo-tools datagen: no memory for a %ld MB table\n", hash_mb);
        close(out.fd);
        return 1;
    }
    search::tt_clear(search::tt);

    fprintf(stderr,
            "datagen: %s; %ld games at %ld nodes a move on %d threads, seed %llu, %d random "
            "plies, %d%% Chess960, %ld MB table, appending to %s\n",
            player, a.games, a.nodes, a.threads, (unsigned long long)a.seed, a.random_plies,
            a.chess960, hash_mb, a.out);
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);

    Totals totals;
    std::atomic<long> next_game{0};
    std::atomic<int> running{a.threads};
    const double start = core::now_seconds(0);
    std::vector<std::thread> threads;
    for (int i = 0; i < a.threads; ++i)
        threads.emplace_back([&] {
            game_thread(a, next_game, out, totals);
            running.fetch_sub(1);
        });
    double last = start;
    while (running.load() > 0) {
        usleep(50000);
        const double now = core::now_seconds(0);
        if (now - last >= PROGRESS_SECONDS && running.load() > 0) {
            last = now;
            print_counts(totals, now - start, stderr);
            fprintf(stderr, "  %.0f s\n", now - start);
        }
    }
    for (std::thread& t : threads) t.join();
    const double seconds = core::now_seconds(0) - start;
    close(out.fd);
    search::tt_free(search::tt);

    const long games = totals.games.load(), positions = totals.positions.load();
    printf("%s after %.1f s: %ld games, %ld positions written (%.1f a game), %.0f positions/s\n",
           out.failed                ? "write failed"
           : interrupted.load() != 0 ? "interrupted"
                                     : "done",
           seconds, games, positions, games ? double(positions) / double(games) : 0.0,
           seconds > 0 ? double(positions) / seconds : 0.0);
    printf("played by: %s\n", player);
    printf("results (White's view): +%ld =%ld -%ld; openings drawn again: %ld\n",
           totals.white_wins.load(), totals.draws.load(), totals.black_wins.load(),
           totals.openings_rejected.load());
    printf("endings:");
    for (int e = 0; e < ENDINGS; ++e)
        printf("%s %s %ld", e ? "," : "", ending_names[e], totals.ending[e].load());
    printf("\n");
    if (out.failed) {
        fprintf(stderr, "orlo-tools datagen: writing %s failed\n", a.out);
        return 1;
    }
    return 0;
}

} // namespace tools
