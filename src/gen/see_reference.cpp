// A second exchange evaluation, written the slow and obvious way, that the
// diagnostics hold the fast one against: pieces are found by scanning the board,
// paths by stepping along the ray, and the result by backing up a swap list.
#include <algorithm>

#include "board/move.h"
#include "gen/see.h"

namespace gen {

using namespace board;

namespace {

constexpr int first_value[8] = {0, 1, 3, 3, 5, 9, 999, 0};
constexpr int later_value[8] = {0, 1, 3, 3, 5, 10, 999, 0};

struct Board {
    int side[64]; // -1 empty
    int type[64];
};

int sgn(int v) {
    return (v > 0) - (v < 0);
}

// A rank, file or diagonal joins a and b, and every square strictly between is empty.
bool clear_line(const Board& b, int a, int c) {
    int df = (c & 7) - (a & 7), dr = (c >> 3) - (a >> 3);
    if (a == c) return false;
    if (df != 0 && dr != 0 && df != dr && df != -dr) return false;
    int step = sgn(dr) * 8 + sgn(df);
    for (int q = a + step; q != c; q += step)
        if (b.side[q] >= 0) return false;
    return true;
}

bool on_diagonal(int a, int c) {
    int df = (c & 7) - (a & 7), dr = (c >> 3) - (a >> 3);
    return a != c && (df == dr || df == -dr);
}

bool on_straight(int a, int c) {
    return a != c && ((a & 7) == (c & 7) || (a >> 3) == (c >> 3));
}

bool reaches(int type, int q, int s) {
    int df = (s & 7) - (q & 7), dr = (s >> 3) - (q >> 3);
    int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
    switch (type) {
    case KNIGHT:
        return (adf == 1 && adr == 2) || (adf == 2 && adr == 1);
    case BISHOP:
        return on_diagonal(q, s);
    case ROOK:
        return on_straight(q, s);
    case QUEEN:
        return on_diagonal(q, s) || on_straight(q, s);
    case KING:
        return q != s && adf <= 1 && adr <= 1;
    }
    return false;
}

// The piece of side y that captures next on s: pawns, knights, then the lowest
// bishop, rook and queen on a line through s (skipped as a kind when that one is
// blocked), then the king.  Returns its square or -1.
int cheapest(const Board& b, int y, int s) {
    int f = s & 7;
    int lo = y == WHITE ? s - 9 : s + 7, hi = y == WHITE ? s - 7 : s + 9;
    if (f > 0 && lo >= 0 && lo < 64 && b.side[lo] == y && b.type[lo] == PAWN) return lo;
    if (f < 7 && hi >= 0 && hi < 64 && b.side[hi] == y && b.type[hi] == PAWN) return hi;
    for (int type = KNIGHT; type <= KING; ++type) {
        for (int q = 0; q < 64; ++q) {
            if (b.side[q] != y || b.type[q] != type || !reaches(type, q, s)) continue;
            if (type == KNIGHT || type == KING) return q;
            if (clear_line(b, q, s)) return q;
            break; // only the lowest slider of a kind counts
        }
    }
    return -1;
}

} // namespace

int see_reference(const Position& p, Move move) {
    int from = move_from(move), to = move_to(move);
    int us = p.ctm & 1;

    Board b;
    for (int q = 0; q < 64; ++q) {
        b.side[q] = -1;
        b.type[q] = 0;
        for (int sd = 0; sd < 2 && b.side[q] < 0; ++sd)
            for (int t = PAWN; t <= KING; ++t)
                if (p.pieces[sd][t] >> q & 1) {
                    b.side[q] = sd;
                    b.type[q] = t;
                    break;
                }
    }

    int victim = (from != to && b.side[to] == (us ^ 1)) ? b.type[to] : 0;
    int mover = b.side[from] == us ? b.type[from] : 0;

    // swap[d]: material of the side that made capture d, if the exchange ends there.
    int swap[40];
    int depth = 0;
    swap[0] = first_value[victim];
    int standing = first_value[mover];
    b.side[from] = -1;
    b.side[to] = -1;
    for (int y = us ^ 1;; y ^= 1) {
        int q = cheapest(b, y, to);
        if (q < 0) break;
        ++depth;
        swap[depth] = standing - swap[depth - 1];
        standing = later_value[b.type[q]];
        b.side[q] = -1;
    }
    // Each side may decline to recapture; back the values up from the end.
    for (int d = depth; d > 0; --d) swap[d - 1] = std::min(swap[d - 1], -swap[d]);
    return swap[0];
}

} // namespace gen
