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
#include "eval/endgame.h"
#include "eval/params.h"
#include "search/driver.h"
#include "search/history.h"
#include "search/tt.h"
#include "shell/services.h"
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
    // A test process has no front end: an end of input would end it.
    search::poll_input = 0;
}

// The records of a game: a set-up position and the moves made from it.
struct Game {
    board::Position rec[128];
    int ply = 0;
    board::Position& root() { return rec[ply]; }
};

// Sets up fen ("" = start position) and plays the blank-separated moves.
inline bool set_up(Game& g, const char* fen, const char* moves = "") {
    board::read_fen(g.rec[0], fen);
    g.ply = 0;
    char text[1024];
    strncpy(text, moves, sizeof text - 1);
    text[sizeof text - 1] = 0;
    char* words[128];
    int n = shell::split_words(text, words, 127);
    for (int i = 0; i < n; i++) {
        if (!board::text_to_move(g.rec[i], g.rec[i + 1], words[i])) return false;
        g.ply = i + 1;
    }
    return true;
}

// A search state as after start-up: fresh history and table, no killers.
inline void fresh_state() {
    search::first_search = 1;
    search::node_limit = 0;
    search::silent = 0;
    search::quiet_root = 0;
    search::abort_search = 0;
    shell::pondering = 0;
    search::clear_killers();
    search::clear_history();
    search::tt_clear(search::tt);
}

using test_support::capture_stdout;

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// What run_search prints for root with an iteration limit and no time limit.
inline std::string search_output(board::Position& root, int limit, double budget = 31622400.0) {
    return capture_stdout([&] { search::run_search(root, budget, limit); });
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
