// Shared set-up for the move-machinery tests: tables built once, positions from
// FEN text or from moves, and move lists as readable text.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "board/general/tables.h"
#include "board/keys.h"
#include "board/move.h"
#include "board/position.h"
#include "gen/movetext.h"
#include "support/engine.h"

namespace testutil {

inline void init_once() {
    test_support::init_engine();
}

inline board::Position fen(const char* text) {
    init_once();
    board::Position p{};
    board::read_fen(p, text);
    return p;
}

// Move text with the type made visible where the text hides it.
inline std::string describe(board::Move m) {
    char t[8];
    board::move_to_text(m, t);
    std::string s = t;
    if (board::move_type(m) == board::MT_EP) s += "ep";
    if (board::move_type(m) == board::MT_DOUBLE) s += "dp";
    return s;
}

inline std::string describe(const board::Move* list, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += describe(list[i]);
    }
    return s;
}

// A test-case name from its description: letters and digits, words joined by '_'.
inline std::string case_name(const char* what) {
    std::string s;
    for (const char* c = what; *c; ++c) {
        if (isalnum(static_cast<unsigned char>(*c)))
            s += *c;
        else if (!s.empty() && s.back() != '_')
            s += '_';
    }
    while (!s.empty() && s.back() == '_') s.pop_back();
    return s;
}

// A game line: a FEN position and the records made from it by moves given as
// text.  Records stay in place, so the prev links hold.
struct Line {
    board::Position rec[32];
    int n = 0;
    explicit Line(const char* text) {
        rec[0] = fen(text);
        n = 1;
    }
    const board::Position& play(std::initializer_list<const char*> moves) {
        for (const char* m : moves) {
            if (!gen::text_to_move(rec[n - 1], rec[n], m)) ADD_FAILURE() << "no move " << m;
            ++n;
        }
        return rec[n - 1];
    }
    const board::Position& last() const { return rec[n - 1]; }
};

} // namespace testutil
