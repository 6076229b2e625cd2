// King and pawn against king: a win/draw bit per position, filled at start-up by
// a retrograde analysis.  The frame has the pawn moving toward rank 1, the pawn
// on files a-d (the other files are mirrored onto them).
//
// The analysis works one pawn square at a time, starting next to the promotion
// rank: pawn moves are irreversible, so a pawn square only depends on itself and
// on the squares the pawn can step to, which are already final.  Within one pawn
// square the lone king's squares are handled 64 at a time as a bitboard, so the
// whole table takes well under a millisecond.
#include <cstring>

#include "board/general/bitboard.h"
#include "eval/endgame.h"

namespace eval {

using board::Bitboard;

uint8_t kpk_bitbase[24576];

namespace {

// Squares one king step away from some square of b.
Bitboard king_spread(Bitboard b) {
    Bitboard v = b | (b << 8) | (b >> 8);
    return ((v << 1) & board::NOT_A_FILE) | ((v >> 1) & board::NOT_H_FILE) | (b << 8) | (b >> 8);
}

// Squares the pawn (moving toward rank 1) attacks.
Bitboard pawn_attack(Bitboard pawn) {
    return board::pawn_attacks(board::BLACK, pawn);
}

// Attacks of a queen (diagonals too) or a rook from q, stopped by the pieces of occ.
Bitboard slider_attacks(int q, Bitboard occ, bool diagonals) {
    static const int dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                   {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    Bitboard a = 0;
    for (int d = 0; d < (diagonals ? 8 : 4); ++d) {
        int f = (q & 7) + dirs[d][0], r = (q >> 3) + dirs[d][1];
        while (f >= 0 && f < 8 && r >= 0 && r < 8) {
            int s = r * 8 + f;
            a |= board::bit(s);
            if (occ & board::bit(s)) break;
            f += dirs[d][0];
            r += dirs[d][1];
        }
    }
    return a;
}

// Does promoting on q win, with the strong king on k and the lone king on w to
// move?  It fails when the lone king takes the new piece or is stalemated; a
// rook promotion sometimes avoids the stalemate that a queen would give.
bool promotion_wins(int k, int q, int w) {
    Bitboard ksteps = king_spread(board::bit(k));
    Bitboard wsteps = king_spread(board::bit(w));
    if ((wsteps & board::bit(q)) && !(ksteps & board::bit(q))) return false;
    for (int queen = 1; queen >= 0; --queen) {
        // The lone king does not shield the squares behind itself from the piece.
        Bitboard a = slider_attacks(q, board::bit(k), queen == 1);
        Bitboard escapes = wsteps & ~a & ~ksteps & ~board::bit(k);
        if ((a & board::bit(w)) || escapes) return true;
    }
    return false;
}

// Wins by pawn square, strong king square; a bitboard of lone-king squares.
// win_strong: the pawn side to move; win_weak: the lone king to move.
Bitboard win_strong[64][64];
Bitboard win_weak[64][64];

void solve_pawn_square(int ps) {
    Bitboard pawn = board::bit(ps);
    Bitboard patt = pawn_attack(pawn);
    Bitboard legal_strong[64], legal_weak[64], dest[64], by_pawn[64];

    for (int k = 0; k < 64; ++k) {
        Bitboard kb = board::bit(k);
        Bitboard near = king_spread(kb) | kb;
        legal_weak[k] = k == ps ? 0 : ~(near | pawn);
        legal_strong[k] = legal_weak[k] & ~patt;
        // Where the lone king may step; the pawn's square is among them when
        // the strong king does not guard it.
        dest[k] = ~(near | patt);
        by_pawn[k] = 0;
        if (k == ps) continue;
        int q = ps - 8;
        if (q == k) continue;
        if ((ps >> 3) == 1) {
            for (Bitboard w = legal_strong[k] & ~board::bit(q); w;) {
                int ws = board::pop_lowest(w);
                if (promotion_wins(k, q, ws)) by_pawn[k] |= board::bit(ws);
            }
        } else {
            by_pawn[k] = win_weak[q][k] & ~board::bit(q);
            int q2 = ps - 16;
            if ((ps >> 3) == 6 && q2 != k)
                by_pawn[k] |= win_weak[q2][k] & ~board::bit(q) & ~board::bit(q2);
        }
    }

    Bitboard* ws = win_strong[ps];
    Bitboard* ww = win_weak[ps];
    memset(ws, 0, sizeof win_strong[ps]);
    memset(ww, 0, sizeof win_weak[ps]);
    for (bool changed = true; changed;) {
        changed = false;
        for (int k = 0; k < 64; ++k) {
            if (k == ps) continue;
            Bitboard s = by_pawn[k];
            for (Bitboard steps = king_spread(board::bit(k)) & ~pawn; steps;)
                s |= ww[board::pop_lowest(steps)];
            ws[k] = s & legal_strong[k];
        }
        for (int k = 0; k < 64; ++k) {
            if (k == ps) continue;
            // A lone king escapes when one of its steps reaches a square that is
            // not lost (capturing an unguarded pawn included); with no step at
            // all and no check it is stalemated.
            Bitboard bad = dest[k] & ~ws[k];
            Bitboard w = legal_weak[k] & ~king_spread(bad) & (king_spread(dest[k]) | patt);
            if (w != ww[k]) {
                ww[k] = w;
                changed = true;
            }
        }
    }
}

} // namespace

void init_kpk() {
    memset(kpk_bitbase, 0, sizeof kpk_bitbase);
    for (int rank = 1; rank <= 6; ++rank)
        for (int file = 0; file < 4; ++file) {
            int ps = rank * 8 + file;
            solve_pawn_square(ps);
            int p = 4 * (rank - 1) + file;
            for (int k = 0; k < 64; ++k)
                for (int m = 0; m < 2; ++m) {
                    Bitboard wins = m ? win_strong[ps][k] : win_weak[ps][k];
                    for (; wins;) {
                        int w = board::pop_lowest(wins);
                        int index = ((p * 4096) + k * 64 + w) * 2 + m;
                        kpk_bitbase[index >> 3] |= uint8_t(1u << (index & 7));
                    }
                }
        }
}

int kpk_probe(int strong_king, int pawn, int weak_king, int strong_to_move) {
    if ((pawn & 7) >= 4) {
        strong_king ^= 7;
        pawn ^= 7;
        weak_king ^= 7;
    }
    int rank = pawn >> 3;
    // A pawn on either edge rank only comes from a hand-made FEN; the table has no row for it.
    if (rank < 1 || rank > 6) return 0;
    int p = 4 * (rank - 1) + (pawn & 7);
    int index = ((p * 4096) + strong_king * 64 + weak_king) * 2 + (strong_to_move ? 1 : 0);
    return (kpk_bitbase[index >> 3] >> (index & 7)) & 1;
}

} // namespace eval
