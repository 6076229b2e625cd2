// One pass over the pieces that lists every capture and promotion plus a cheap
// superset of the quiet checks: direct pawn and knight checks exactly, slider
// moves onto any line through the enemy king, and, when one of our sliders is on
// such a line, the moves of the pieces that may be masking it.
#include "gen/qmoves.h"

#include "board/general/tables.h"
#include "board/move.h"
#include "gen/emit.h"

namespace gen {

using namespace board;

int gen_qmoves(const Position& p, Move* out) {
    const int side = p.ctm & 1;
    const Bitboard* own = p.pieces[side];
    const Bitboard enemy = p.pieces[side ^ 1][0];
    const Bitboard occ = own[0] | enemy;
    const Bitboard empty = ~occ;
    const Bitboard last_rank = rel_rank[side][7];
    const Bitboard seventh = rel_rank[side][6];
    const int up = side == WHITE ? 8 : -8;
    const int k = bitscan(p.pieces[side ^ 1][KING]);

    const Bitboard D = bishop_lines[k];
    const Bitboard O = rook_lines[k];
    const Bitboard L = D | O;
    const Bitboard N = knight_mask[k] & ~own[0];
    const Bitboard DS = (own[BISHOP] | own[QUEEN]) & D;
    const Bitboard OS = (own[ROOK] | own[QUEEN]) & O;
    const bool discover = (DS | OS) != 0;
    const Bitboard pawns = own[PAWN];
    int n = 0;

    // 1. Pawn captures, towards the a-file and then towards the h-file.
    n = emit_pawn(out, n, pawn_capture_a(side, pawns) & (enemy | p.ep), side == WHITE ? 7 : -9,
                  p.ep, last_rank);
    n = emit_pawn(out, n, pawn_capture_h(side, pawns) & (enemy | p.ep), side == WHITE ? 9 : -7,
                  p.ep, last_rank);

    // 2-3. Pushes onto the squares from which a pawn hits the king.
    const Bitboard checking = pawn_attacks(side ^ 1, bit(k)) & empty;
    n = emit_pawn(out, n, checking & pawn_forward(side, pawns), up, 0, 0);
    n = emit_pawn(out, n,
                  checking & rel_rank[side][3] &
                      pawn_forward(side, pawn_forward(side, pawns) & empty),
                  2 * up, 0, 0, MT_DOUBLE);

    // 4. Pawns that may be masking one of our sliders.
    if (discover) {
        Bitboard single = pawn_forward(side, pawns & L & ~seventh) & empty;
        n = emit_pawn(out, n, single, up, 0, 0);
        Bitboard twice = pawn_forward(side, single & rel_rank[side][2]) & empty;
        n = emit_pawn(out, n, twice, 2 * up, 0, 0, MT_DOUBLE);
    }

    // 5. Promotions without capture.
    n = emit_pawn(out, n, pawn_forward(side, pawns & seventh) & empty, up, 0, last_rank);

    Bitboard b = own[KNIGHT];
    while (b) {
        int from = pop_lowest(b);
        Bitboard keep = (discover && (bit(from) & L)) ? ~own[0] : (N | enemy);
        n = emit_from(out, n, from, knight_mask[from] & keep);
    }
    b = own[QUEEN];
    while (b)
        n = emit_slides(out, n, pop_lowest(b), LINE_DIAG, LINE_RANK, occ, (L | enemy) & ~own[0]);
    b = own[BISHOP];
    while (b) {
        int from = pop_lowest(b);
        Bitboard keep = (OS && (bit(from) & O)) ? ~own[0] : (D | enemy) & ~own[0];
        n = emit_slides(out, n, from, LINE_DIAG, LINE_ANTI, occ, keep);
    }
    b = own[ROOK];
    while (b) {
        int from = pop_lowest(b);
        Bitboard keep = (DS && (bit(from) & D)) ? ~own[0] : (O | enemy) & ~own[0];
        n = emit_slides(out, n, from, LINE_FILE, LINE_RANK, occ, keep);
    }
    b = own[KING];
    while (b) {
        int from = pop_lowest(b);
        const Bitboard border = rank_mask[0] | rank_mask[7] | file_mask[0] | file_mask[7];
        Bitboard keep = (discover && !(bit(from) & border)) ? ~own[0] : enemy;
        n = emit_from(out, n, from, king_mask[from] & keep);
    }
    return n;
}

} // namespace gen
