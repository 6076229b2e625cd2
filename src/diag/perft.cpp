// Perft over the staged generator: every move it hands out must pass the
// validity test of outside moves, which holds the generator to pseudo-legality.
#include "diag/perft.h"

#include <cinttypes>
#include <cstdio>

#include "board/attacks.h"
#include "board/keys.h"
#include "board/move.h"
#include "gen/move_valid.h"
#include "gen/movelist.h"
#include "gen/staged.h"

namespace diag {

using namespace board;

// Both walks recurse the same way: play each generated move on a fresh child, skip it if the
// mover's king is left attacked, and sum the leaves below. They share these two counters, which
// nothing here resets, so figures accumulate over successive runs.
int64_t perft_nodes = 0;
uint64_t perft_castles = 0;

namespace {

void count_move(Move m, int depth) {
    ++perft_nodes;
    if (move_type(m) == MT_CASTLE && depth == 1) ++perft_castles;
}

void dot(int inner) {
    if (inner) return;
    putchar('.');
    fflush(stdout);
}

} // namespace

uint64_t perft(const Position& p, int depth, int inner) {
    if (depth == 0) return 1;
    const int side = p.ctm & 1;
    gen::MoveGen g;
    gen::gen_init(p, g, gen::GEN_FULL, 0, 0, 0);
    uint64_t total = 0;
    while (Move m = gen::gen_next(g)) {
        // A rejected move is dropped silently, so a disagreement shows only as too low a total; en
        // passant moves bypass the test.
        if (move_type(m) != MT_EP && !gen::move_valid(p, m)) continue;
        Position child;
        make_move(p, child, m);
        if (king_attacked(child, side)) continue;
        count_move(m, depth);
        total += perft(child, depth - 1, 1);
        dot(inner);
    }
    return total;
}

uint64_t perft_keys(const Position& p, int depth, int inner) {
    if (depth == 0) return 1;
    const int side = p.ctm & 1;
    Move list[gen::MAX_LIST_ANY_BOARD];
    int n = gen::gen_all(p, list);
    uint64_t total = 0;
    for (int i = 0; i < n; ++i) {
        Position child;
        make_move(p, child, list[i]);
        if (king_attacked(child, side)) continue;
        count_move(list[i], depth);
        // A mismatch is only reported: the walk continues and the total is unaffected.
        if (child.key != full_key(child) || child.pkey != pawn_key(child)) {
            char text[8];
            move_to_text(list[i], text);
            printf("\n%" PRId64 " HEY, a hashing error here after %s!\n", perft_nodes, text);
            dump_position(p);
        }
        // Recursing into perft limits the key checks to p's direct children: 20 positions from the
        // starting position, at any depth above zero.
        total += perft(child, depth - 1, 1);
        dot(inner);
    }
    return total;
}

} // namespace diag
