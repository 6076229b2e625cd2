// Shared set-up of the search tests: the tables built once, a small table, no
// input polling, and helpers to set up games and capture what a search prints.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "board/general/tables.h"
#include "board/keys.h"
#include "board/move.h"
#include "board/position.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "eval/endgame.h"
#include "eval/evaluate.h"
#include "eval/params.h"
#include "gen/movetext.h"
#include "search/classic/ordering.h"
#include "search/driver.h"
#include "search/seam.h"
#include "search/signals.h"
#include "search/tt.h"
#include "search/worker.h"
#include "shell/report.h"
#include "shell/uci.h"
#include "support/capture.h"
#include "support/engine.h"

namespace search_test {

inline void init_engine_once() {
    static bool done = false;
    if (done) return;
    done = true;
    test_support::init_engine();
    search::tt_alloc(search::tt, 16);
}

// The search state of the tests: one worker, as the engine's.
inline search::Worker& worker() {
    static search::Worker* w = search::make_worker().release();
    return *w;
}

// A node cap for the next searches of search_output (0: none).
inline uint64_t node_cap = 0;

// The records of a game: a set-up position and the moves made from it.
struct Game {
    board::Position rec[128];
    int ply = 0;
    board::Position& root() { return rec[ply]; }
};

// Plays the blank-separated moves from g's last record on.
inline bool play(Game& g, const char* moves) {
    char text[1024];
    strncpy(text, moves, sizeof text - 1);
    text[sizeof text - 1] = 0;
    char* words[128];
    int n = core::split_words(text, words, 127);
    for (int i = 0; i < n; i++) {
        if (!gen::text_to_move(g.rec[g.ply], g.rec[g.ply + 1], words[i])) return false;
        g.ply++;
    }
    return true;
}

// Sets up fen ("" = start position) and plays the blank-separated moves.
inline bool set_up(Game& g, const char* fen, const char* moves = "") {
    board::read_fen(g.rec[0], fen);
    g.ply = 0;
    return play(g, moves);
}

// A search state as after start-up: fresh history and table, no killers.
inline void fresh_state() {
    search::Worker& w = worker();
    w.first_search = 1;
    // Searches called directly (not through think) meet no clock.
    w.hard_limit = 1e18;
    w.node_limit = 0;
    node_cap = 0;
    search::reset_signals(false);
    search::classic::clear_killers(w.classic.killers);
    search::forget_histories(w);
    eval::clear_caches(w.caches);
    search::tt_clear(search::tt);
}

using test_support::capture_stdout;

// The pieces of text between the separators (a trailing separator ends the last).
inline std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

inline std::vector<std::string> lines_of(const std::string& text) {
    return split(text, '\n');
}

// What the engine prints for a search of root with an iteration limit and a
// budget (by default none): its info lines and its answer.
inline std::string search_output(board::Position& root, int limit, double budget = 31622400.0) {
    search::SearchLimits limits;
    limits.depth = limit;
    limits.budget = budget;
    limits.hard_limit = 4 * budget;
    limits.nodes = node_cap;
    return capture_stdout([&] {
        search::SearchResult r;
        search::signals.stop = 0;
        search::think(worker(), root, limits, &shell::uci_reporter, r);
        shell::print_answer(r, false);
    });
}

// What the engine prints for a search of root under the given limits.
inline std::string think_output(board::Position& root, const search::SearchLimits& limits) {
    return capture_stdout([&] {
        search::SearchResult r;
        search::reset_signals(false);
        search::think(worker(), root, limits, &shell::uci_reporter, r);
        shell::print_answer(r, false);
    });
}

// The info lines of a search's output (not info string or currmove lines).
inline std::vector<std::string> info_lines(const std::string& out) {
    std::vector<std::string> result;
    for (const std::string& l : lines_of(out))
        if (l.rfind("info depth ", 0) == 0) result.push_back(l);
    return result;
}

// Limits of a search to a number of iterations, with no clock.
inline search::SearchLimits to_depth(int depth) {
    search::SearchLimits l;
    l.depth = depth;
    l.budget = 31622400.0;
    l.hard_limit = 4 * l.budget;
    return l;
}

inline std::string last_line(const std::string& text) {
    std::vector<std::string> l = lines_of(text);
    return l.empty() ? std::string() : l.back();
}

// The value of a field of an info line ("depth", "score", "pv", ...): the text
// up to the next keyword; for "pv" the rest of the line.
inline std::string info_field(const std::string& line, const std::string& key) {
    size_t at = line.find(" " + key + " ");
    if (at == std::string::npos) return "";
    at += key.size() + 2;
    if (key == "pv") return line.substr(at);
    if (key == "score") {
        size_t sp = line.find(' ', at);
        sp = line.find(' ', sp + 1);
        return line.substr(at, sp - at);
    }
    size_t sp = line.find(' ', at);
    return line.substr(at, sp - at);
}

class SearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        init_engine_once();
        fresh_state();
    }
    void TearDown() override { fresh_state(); }
};

} // namespace search_test
