// The UCI interpreter fed arbitrary lines, as a front end or a user at a
// terminal could send them.  The harness only keeps the run bounded: searches
// stop at the node cap, `quit` lines are dropped, Hash sizes stay small, no
// personality file is loaded and no book file named (either could name any
// file on the machine), and a trailing `stop` ends a ponder search that is
// still waiting when the input runs out.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "harness.h"
#include "search/driver.h"
#include "search/signals.h"
#include "search/tt.h"
#include "shell/input.h"
#include "shell/search_thread.h"
#include "shell/uci.h"

namespace {

constexpr size_t MAX_TEXT = 8192; // well below the reader's line limit
constexpr long MAX_HASH_MB = 2;
// Searches here only need to start, poll and answer; a small cap buys many
// more inputs per second.
constexpr uint64_t UCI_NODE_CAP = 5000;

bool is_separator(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The first word of a line, as the interpreter splits it.
void first_word(const char* line, char* out, size_t cap) {
    while (*line && is_separator(*line)) ++line;
    size_t n = 0;
    while (line[n] && !is_separator(line[n]) && n + 1 < cap) ++n;
    memcpy(out, line, n);
    out[n] = '\0';
}

bool contains_nocase(const char* text, const char* word) {
    size_t n = strlen(word);
    for (; *text; ++text)
        if (strncasecmp(text, word, n) == 0) return true;
    return false;
}

// Appends the line to out, rewritten so that it cannot end the run or make it
// slow.  Returns the new length.
size_t add_line(char* line, char* out, size_t len) {
    char word[64];
    first_word(line, word, sizeof word);
    uint32_t h = shell::command_hash(word);
    if (h == shell::command_hash("quit")) return len;
    if (contains_nocase(line, "personalityfile")) return len;
    if (contains_nocase(line, "bookfile")) return len;
    if (h == shell::command_hash("setoption")) {
        // Any number big enough to be a large table becomes a small one.
        char* p = line;
        while (*p) {
            while (*p && is_separator(*p)) ++p;
            char* start = p;
            while (*p && !is_separator(*p)) ++p;
            if (p == start) break;
            char saved = *p;
            *p = '\0';
            if (strtol(start, nullptr, 10) > MAX_HASH_MB) {
                memset(start, ' ', size_t(p - start));
                start[0] = char('0' + MAX_HASH_MB);
            }
            *p = saved;
        }
    }
    size_t n = strlen(line);
    memcpy(out + len, line, n);
    out[len + n] = '\n';
    return len + n + 1;
}

char text[2 * MAX_TEXT + 64];

void run_lines(void*) {
    while (!shell::input_closed()) shell::uci_poll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::start_engine();
    if (size > MAX_TEXT) return 0;

    // Split into lines as the reader does; a NUL ends the text of its line,
    // as it does for a line read from a pipe.
    static char line[MAX_TEXT + 1];
    size_t len = 0, n = 0;
    bool cut = false;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            line[n] = '\0';
            if (n || i < size) len = add_line(line, text, len);
            n = 0;
            cut = false;
        } else if (data[i] == '\0') {
            cut = true;
        } else if (!cut) {
            line[n++] = char(data[i]);
        }
    }
    memcpy(text + len, "stop\nstop\n", 11);

    // Each input starts from a fresh engine state.
    shell::searching = 0;
    search::signals.pondering = 0;
    shell::game_set_up = 0;
    shell::game_ply = 0;
    shell::engine_worker().first_search = 1;
    shell::node_cap = UCI_NODE_CAP;
    if (!search::tt.data) {
        shell::hash_size = 1;
        search::tt_alloc(search::tt, 1);
    }
    shell::input_set_text(text);
    fuzz::begin_capture();
    fuzz::run_guarded(run_lines, nullptr);
    // The lines ran out without the end of input's own stop: stop here.
    search::request_stop();
    shell::join_search();
    fuzz::show_capture();
    fuzz::quiet_input();
    return 0;
}
