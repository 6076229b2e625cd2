// Endgame knowledge: the exact king-and-pawn score and the scaling of drawish
// or decisive material.
#include "eval/endgame.h"

#include "board/general/tables.h"

namespace eval {

using board::BISHOP;
using board::BLACK;
using board::KING;
using board::PAWN;
using board::WHITE;

int kpk_score(const board::Position& p) {
    int wk = board::bitscan(p.pieces[WHITE][KING]);
    int bk = board::bitscan(p.pieces[BLACK][KING]);
    int stm = board::side_to_move(p);
    if (p.pieces[WHITE][PAWN]) {
        int ps = board::bitscan(p.pieces[WHITE][PAWN]);
        // The table's pawn walks toward rank 1, so White's pawn is seen upside down.
        if (kpk_probe(wk ^ 56, ps ^ 56, bk ^ 56, stm == WHITE)) return 340 + 16 * (ps >> 3);
        return 3;
    }
    int ps = board::bitscan(p.pieces[BLACK][PAWN]);
    if (kpk_probe(bk, ps, wk, stm == BLACK)) return -(340 + 16 * (7 - (ps >> 3)));
    return -3;
}

int scale_endgame(const board::Position& p, int v, int wsig, int bsig) {
    static const double pawn_factor[5] = {0.4, 0.55, 0.7, 0.8, 0.9};
    int pts_w = wsig / 8, pts_b = bsig / 8;
    int wp = board::popcount(p.pieces[WHITE][PAWN]);
    int bp = board::popcount(p.pieces[BLACK][PAWN]);

    bool lone_bishops = false;
    double s = 1.0;
    if ((wsig & 7) == 4 && (bsig & 7) == 4) {
        board::Bitboard bishops = p.pieces[WHITE][BISHOP] | p.pieces[BLACK][BISHOP];
        // Only a board whose bishops all stand on light squares is passed over;
        // bishops all on dark squares are treated like bishops of both colours.
        if (bishops & ~board::square_colour[0]) {
            if (wsig == 28 && bsig == 28) {
                v = int(float(v) * 0.5f);
                pts_w = pts_b = 3;
                lone_bishops = true;
            } else if (p.phase <= 13) {
                s = 0.9;
            }
        }
    }

    if (!lone_bishops) {
        v = int(v * s);
        if (pts_w + pts_b == 0 && wp + bp > 0) return int(v * 1.3);
    }

    if (wp + bp == 0) {
        int diff = pts_w - pts_b;
        if (diff < 0) diff = -diff;
        v = diff <= 3 && pts_w + pts_b <= 12 ? int(v * 0.1) : int(v * 0.4);
    } else if (v >= 0 && wp < 5) {
        v = int(v * pawn_factor[wp]);
    } else if (v < 0 && bp < 5) {
        v = int(v * pawn_factor[bp]);
    }
    return v;
}

} // namespace eval
