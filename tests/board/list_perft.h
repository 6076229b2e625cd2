// Perft over the complete move list (gen_all), make_move and king_attacked: the
// reference count other move machinery is compared with.  With a Verify record
// it also checks, at every node, that the incrementally kept fields (the piece
// type of each square too) equal their from-scratch values and that in_check
// agrees with king_attacked.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/keys.h"
#include "board/move.h"
#include "eval/params.h"
#include "gen/movelist.h"

namespace list_perft {

struct Verify {
    int failures = 0;
    char first[160] = ""; // what failed first, and after which move
};

// Seeds psq and phase from scratch, as the search driver does on its root.
inline void seed_eval(board::Position& p) {
    p.psq = eval::compute_psq(p);
    p.phase = eval::compute_phase(p);
}

// The square-by-square piece types against the piece sets.
inline bool squares_match(const board::Position& c) {
    board::Position fresh = c;
    board::fill_squares(fresh);
    return memcmp(fresh.squares, c.squares, sizeof c.squares) == 0;
}

inline void check_node(const board::Position& c, board::Move m, Verify& v) {
    const char* what = nullptr;
    if (!squares_match(c))
        what = "squares";
    else if (c.key != board::full_key(c))
        what = "key";
    else if (c.pkey != board::pawn_key(c))
        what = "pkey";
    else if (c.psq != eval::compute_psq(c))
        what = "psq";
    else if (c.phase != eval::compute_phase(c))
        what = "phase";
    else if (bool(board::in_check(c, c.ctm & 1)) != board::king_attacked(c, c.ctm & 1))
        what = "in_check";
    if (!what) return;
    if (v.failures++ == 0) {
        char text[8];
        board::move_to_text(m, text);
        snprintf(v.first, sizeof v.first, "%s wrong after %s", what, text);
    }
}

// Leaf count of p at depth; verify may be null.
inline uint64_t perft(const board::Position& p, int depth, Verify* verify = nullptr) {
    if (depth == 0) return 1;
    board::Move list[256];
    int n = gen::gen_all(p, list);
    int side = p.ctm & 1;
    uint64_t total = 0;
    for (int i = 0; i < n; ++i) {
        board::Position c;
        board::make_move(p, c, list[i]);
        if (board::king_attacked(c, side)) continue;
        if (verify) check_node(c, list[i], *verify);
        total += perft(c, depth - 1, verify);
    }
    return total;
}

// Per-move counts of the legal moves of p; returns how many were written.
inline int divide(const board::Position& p, int depth, board::Move* moves, uint64_t* counts) {
    board::Move list[256];
    int n = gen::gen_all(p, list);
    int side = p.ctm & 1, k = 0;
    for (int i = 0; i < n; ++i) {
        board::Position c;
        board::make_move(p, c, list[i]);
        if (board::king_attacked(c, side)) continue;
        moves[k] = list[i];
        counts[k++] = perft(c, depth - 1);
    }
    return k;
}

} // namespace list_perft
