/*
 * Lets a fuzz target drive the engine many times inside one process. start_engine does its work
 * once and moves standard output onto an unlinked scratch file; begin_capture empties that file
 * and read_capture takes the text back through the same descriptor. Direct searches and caches()
 * share one worker that lasts as long as the process. run_guarded and the exit wrapper work as a
 * pair through exit_jump and exit_status.
 */
#include "harness.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "board/attacks.h"
#include "board/general/tables.h"
#include "board/keys.h"
#include "board/move.h"
#include "eval/endgame.h"
#include "eval/params.h"
#include "eval/startup.h"
#include "gen/movelist.h"
#include "search/driver.h"
#include "search/signals.h"
#include "search/tt.h"
#include "shell/input.h"
#include "shell/uci.h"

namespace {

// Set only while run_guarded is running its function, since it points into that call's stack
// frame.
jmp_buf* exit_jump = nullptr;
int exit_status = 0;

} // namespace

// The harness binaries are linked with --wrap=exit: every exit() the engine
// calls lands here.  Inside run_guarded it unwinds back to the harness, which
// treats the end of the process as one more outcome of the input; anywhere
// else (the fuzzer's own shutdown) it really exits.
extern "C" [[noreturn]] void __real_exit(int status);
extern "C" [[noreturn]] void __wrap_exit(int status) {
    if (exit_jump) {
        jmp_buf* target = exit_jump;
        // Cleared before the jump, so that an exit() after the unwinding really ends the process.
        exit_jump = nullptr;
        exit_status = status;
        longjmp(*target, 1);
    }
    __real_exit(status);
}

namespace fuzz {

void start_engine() {
    static bool started = false;
    if (started) return;
    started = true;
    // The open stream keeps the file alive; nothing is left behind.
    const char* out = write_scratch("stdout", nullptr, 0);
    if (!freopen(out, "w+", stdout)) abort();
    unlink(out);
    board::init_tables();
    eval::init_keys_and_evaluation();
    shell::hash_size = 1;
    if (!search::tt_alloc(search::tt, 1)) abort();
    search::tt_clear(search::tt);
    shell::node_cap = NODE_CAP;
    quiet_input();
}

void begin_capture() {
    // Flushing first puts pending text in the file, where the truncation removes it. Without the
    // rewind the next write would land at the old offset, leaving a gap of zero bytes that ends
    // the text early.
    fflush(stdout);
    if (ftruncate(fileno(stdout), 0) != 0) abort();
    rewind(stdout);
}

namespace {

char captured[1 << 16];

const char* read_capture() {
    fflush(stdout);
    // pread leaves the file offset alone, so later output still lands after what is already there.
    // At most the first 65535 bytes are read, and a failed read gives an empty string.
    ssize_t n = pread(fileno(stdout), captured, sizeof captured - 1, 0);
    captured[n > 0 ? n : 0] = '\0';
    return captured;
}

} // namespace

search::Worker& harness_worker() {
    static search::Worker* w = search::make_worker().release();
    return *w;
}

eval::EvalCaches& caches() {
    return harness_worker().caches;
}

void search_answer(const board::Position& root, int iterations, char* out, int cap, bool network) {
    search::Worker& w = harness_worker();
    w.first_search = 1;
    search::SearchLimits limits;
    limits.depth = iterations;
    limits.budget = 31622400.0;
    limits.hard_limit = 4 * limits.budget;
    limits.nodes = NODE_CAP;
    limits.network = network;
    search::reset_signals(false);
    search::SearchResult r;
    search::think(w, root, limits, nullptr, r);
    // Text such as e7e8q needs six bytes with its terminator, and move_to_text is not told the
    // size. A smaller buffer is left untouched.
    if (cap < 6) return;
    if (r.best)
        board::move_to_text(r.best, out);
    else
        snprintf(out, cap, "0000");
}

void show_capture() {
    if (getenv("ORLO_FUZZ_VERBOSE")) fputs(read_capture(), stderr);
}

void captured_bestmove(char* out, int cap) {
    const char* text = read_capture();
    show_capture();
    out[0] = '\0';
    for (const char* line = text; line && *line;) {
        const char* end = strchr(line, '\n');
        if (strncmp(line, "bestmove ", 9) == 0) {
            // Each match overwrites the one before, so the last line wins. "bestmove e2e4 ponder
            // e7e5" yields e2e4.
            int i = 0;
            for (const char* c = line + 9; *c && *c != ' ' && *c != '\n' && i + 1 < cap; ++c)
                out[i++] = *c;
            out[i] = '\0';
        }
        line = end ? end + 1 : nullptr;
    }
}

void quiet_input() {
    static char empty_lines[65536];
    // Filled on the first call only; the last byte stays zero and ends the text.
    if (!empty_lines[0]) memset(empty_lines, '\n', sizeof empty_lines - 1);
    shell::input_set_text(empty_lines);
}

int run_guarded(void (*fn)(void*), void* arg) {
    jmp_buf here;
    // setjmp gives 0 on the direct call and 1 when __wrap_exit jumps back. Guards must not nest,
    // because an inner one clears exit_jump for the outer.
    if (setjmp(here)) return exit_status;
    exit_jump = &here;
    fn(arg);
    exit_jump = nullptr;
    return -1;
}

int legal_moves(const board::Position& p, board::Move* out) {
    board::Move all[256];
    int n = gen::gen_all(p, all);
    int legal = 0;
    int us = board::side_to_move(p);
    for (int i = 0; i < n; ++i) {
        board::Position c;
        board::make_move(p, c, all[i]);
        // The mover's own king is tested on the copy, which drops moves that leave it in check.
        if (!board::in_check(c, us)) out[legal++] = all[i];
    }
    return legal;
}

bool is_legal_text(const board::Position& p, const char* text) {
    board::Move moves[256];
    int n = legal_moves(p, moves);
    for (int i = 0; i < n; ++i) {
        char t[8];
        board::move_to_text(moves[i], t);
        if (strcmp(t, text) == 0) return true;
    }
    return false;
}

bool playable(const board::Position& p) {
    constexpr board::Bitboard first_and_last = 0xFF000000000000FFull;
    if (board::popcount(p.pieces[board::WHITE][board::KING]) != 1) return false;
    if (board::popcount(p.pieces[board::BLACK][board::KING]) != 1) return false;
    if ((p.pieces[board::WHITE][board::PAWN] | p.pieces[board::BLACK][board::PAWN]) &
        first_and_last)
        return false;
    if (board::king_attacked(p, board::side_to_move(p) ^ 1)) return false;
    // Pawns and promoted men together stay within eight per side.
    static const int first_set[7] = {0, 0, 2, 2, 2, 1, 1};
    for (int side = 0; side < 2; ++side) {
        int men = board::popcount(p.pieces[side][board::PAWN]);
        for (int t = board::KNIGHT; t <= board::QUEEN; ++t) {
            int n = board::popcount(p.pieces[side][t]);
            // Men beyond the first set count as promoted: seven pawns, three knights and two
            // queens make 7 + 1 + 1 = 9, which is refused.
            if (n > first_set[t]) men += n - first_set[t];
        }
        if (men > 8) return false;
    }
    return true;
}

void fail(const char* what, const char* detail) {
    fprintf(stderr, "harness check failed: %s %s\n", what, detail);
    abort();
}

void to_text(const uint8_t* data, size_t size, char* out, size_t cap) {
    // cap must be at least 1, or cap - 1 wraps around.
    size_t n = size < cap - 1 ? size : cap - 1;
    memcpy(out, data, n);
    out[n] = '\0';
}

const char* write_scratch(const char* tag, const uint8_t* data, size_t size) {
    // The next call overwrites this buffer, so a caller must finish with the path first.
    static char path[256];
    const char* dir = getenv("TMPDIR");
    snprintf(path, sizeof path, "%s/orlo-fuzz-%s-%d", dir && *dir ? dir : "/tmp", tag,
             int(getpid()));
    FILE* f = fopen(path, "wb");
    if (!f) fail("cannot write", path);
    // An empty input skips the write, so data may be null when size is 0.
    if (size && fwrite(data, 1, size, f) != size) fail("cannot write", path);
    fclose(f);
    return path;
}

} // namespace fuzz
