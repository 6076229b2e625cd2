// Shared set-up of the book tests: engine tables, positions reached by lines of
// moves, small hand-made books and a scratch directory.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "board/general/tables.h"
#include "board/keys.h"
#include "board/move.h"
#include "book/book.h"
#include "eval/endgame.h"
#include "eval/params.h"
#include "gen/movetext.h"
#include "search/classic/ordering.h"
#include "support/engine.h"

namespace book_test {

inline void init_engine() {
    test_support::init_engine();
}

// The position after a line of moves from the start position.
inline board::Position after(const char* moves) {
    static board::Position chain[64];
    board::read_fen(chain[0], "");
    char text[512];
    snprintf(text, sizeof text, "%s", moves);
    int n = 0;
    for (char* w = strtok(text, " "); w; w = strtok(nullptr, " ")) {
        EXPECT_EQ(gen::text_to_move(chain[n], chain[n + 1], w), 1) << w;
        ++n;
    }
    board::Position p = chain[n];
    p.prev = nullptr;
    return p;
}

inline uint64_t key_after(const char* moves) {
    return after(moves).key;
}

// One record of a hand-made book.
struct Record {
    const char* line; // moves from the start position
    int score;        // for the side to move in that position
    int searched;
};

// A fresh directory under the test temp dir, removed with its files at the end.
struct ScratchDir {
    std::string path;
    ScratchDir() {
        std::string templ = testing::TempDir() + "orlo_book_XXXXXX";
        char buf[4096];
        snprintf(buf, sizeof buf, "%s", templ.c_str());
        path = mkdtemp(buf) ? buf : "";
    }
    ~ScratchDir() {
        std::string cmd = "rm -rf '" + path + "'";
        if (!path.empty() && system(cmd.c_str()) != 0) {}
    }
    std::string file(const char* name) const { return path + "/" + name; }
};

inline bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

class BookTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { init_engine(); }
    void SetUp() override {
        // Equal history counts: moves of equal value come in generation order.
        search::classic::clear_history(worker->classic.history);
        ASSERT_EQ(book::book_alloc(b, 1024), 0);
    }
    void TearDown() override { book::book_free(b); }
    book::Book b{};
    // The builder's search state, as book_build keeps it.
    std::unique_ptr<search::Worker> worker = search::make_worker();
};

} // namespace book_test
