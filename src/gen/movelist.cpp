// The complete pseudo-legal move list, built from one generator per kind of
// move.  Pieces and targets are visited from the lowest square upward.
#include "gen/movelist.h"

#include <cstdio>
#include <cstdlib>

#include "board/attacks.h"
#include "board/general/tables.h"
#include "board/move.h"
#include "gen/emit.h"

namespace gen {

using namespace board;

// The four promotions of one pawn move, queen first.
static int emit_promotions(int from, int to, Move* out) {
    for (int type = MT_PROMO_Q; type <= MT_PROMO_B; ++type)
        out[type - MT_PROMO_Q] = make_code(from, to, type);
    return 4;
}

int gen_promotions(const Position& p, int side, Move* out) {
    Bitboard targets = pawn_forward(side, p.pieces[side][PAWN]) & ~occupied(p) & rel_rank[side][7];
    int delta = side == WHITE ? 8 : -8;
    int n = 0;
    while (targets) {
        int to = pop_lowest(targets);
        n += emit_promotions(to - delta, to, out + n);
    }
    return n;
}

int gen_castles(const Position& p, int side, Move* out) {
    Bitboard occ = occupied(p);
    int n = 0;
    if (side == WHITE) {
        bool king_side = !(p.moved & (bit(4) | bit(7))) && !(occ & (bit(5) | bit(6)));
        bool queen_side = !(p.moved & (bit(0) | bit(4))) && !(occ & (bit(1) | bit(2) | bit(3)));
        if (!king_side && !queen_side) return 0;
        Bitboard att = attacks_of(p, BLACK);
        if (king_side && !(att & (bit(4) | bit(5) | bit(6)))) out[n++] = make_code(4, 6, MT_CASTLE);
        if (queen_side && !(att & (bit(2) | bit(3) | bit(4))))
            out[n++] = make_code(4, 2, MT_CASTLE);
        return n;
    }
    if (side != 1) {
        fprintf(stderr, "gen: assertion failed: fctm == 1\n");
        abort();
    }
    bool king_side = !(p.moved & (bit(60) | bit(63))) && !(occ & (bit(61) | bit(62)));
    bool queen_side = !(p.moved & (bit(56) | bit(60))) && !(occ & (bit(57) | bit(58) | bit(59)));
    if (!king_side && !queen_side) return 0;
    Bitboard att = attacks_of(p, WHITE);
    if (king_side && !(att & (bit(60) | bit(61) | bit(62))))
        out[n++] = make_code(60, 62, MT_CASTLE);
    if (queen_side && !(att & (bit(58) | bit(59) | bit(60))))
        out[n++] = make_code(60, 58, MT_CASTLE);
    return n;
}

// One direction of pawn captures; the from-square is the target minus delta.
static int pawn_capture_group(const Position& p, int side, Bitboard targets, int delta, Move* out) {
    int n = 0;
    while (targets) {
        int to = pop_lowest(targets);
        int from = to - delta;
        if (rel_rank[side][7] & bit(to))
            n += emit_promotions(from, to, out + n);
        else
            out[n++] = make_code(from, to, (p.ep & bit(to)) ? MT_EP : MT_NORMAL);
    }
    return n;
}

int gen_pawn_captures(const Position& p, int side, Move* out) {
    Bitboard targets = p.pieces[side ^ 1][0] | p.ep;
    Bitboard pawns = p.pieces[side][PAWN];
    int n = pawn_capture_group(p, side, pawn_capture_a(side, pawns) & targets,
                               side == WHITE ? 7 : -9, out);
    n += pawn_capture_group(p, side, pawn_capture_h(side, pawns) & targets, side == WHITE ? 9 : -7,
                            out + n);
    return n;
}

int gen_pushes(const Position& p, int side, Move* out) {
    Bitboard pawns = p.pieces[side][PAWN] & ~rel_rank[side][6];
    return emit_pawn(out, 0, pawn_forward(side, pawns) & ~occupied(p), side == WHITE ? 8 : -8);
}

int gen_double_pushes(const Position& p, int side, Move* out) {
    Bitboard empty = ~occupied(p);
    Bitboard one = pawn_forward(side, p.pieces[side][PAWN] & rel_rank[side][1]) & empty;
    return emit_pawn(out, 0, pawn_forward(side, one) & empty, side == WHITE ? 16 : -16, 0, 0,
                     MT_DOUBLE);
}

int gen_knight_moves(const Position& p, int side, Move* out) {
    return emit_steps(out, 0, p.pieces[side][KNIGHT], knight_mask, ~p.pieces[side][0]);
}

int gen_king_moves(const Position& p, int side, Move* out) {
    return emit_steps(out, 0, p.pieces[side][KING], king_mask, ~p.pieces[side][0]);
}

// Slider moves of every piece of `pieces`, line kind by line kind from `first`
// to `last`.
static int slider_moves(const Position& p, int side, Bitboard pieces, int first, int last,
                        Move* out) {
    return emit_sliders(out, 0, pieces, first, last, occupied(p), ~p.pieces[side][0]);
}

int gen_bishop_moves(const Position& p, int side, Move* out) {
    return slider_moves(p, side, p.pieces[side][BISHOP], LINE_DIAG, LINE_ANTI, out);
}

int gen_rook_moves(const Position& p, int side, Move* out) {
    return slider_moves(p, side, p.pieces[side][ROOK], LINE_FILE, LINE_RANK, out);
}

int gen_queen_moves(const Position& p, int side, Move* out) {
    return slider_moves(p, side, p.pieces[side][QUEEN], LINE_DIAG, LINE_RANK, out);
}

int gen_all(const Position& p, Move* out) {
    int side = p.ctm & 1;
    int n = gen_promotions(p, side, out);
    n += gen_castles(p, side, out + n);
    n += gen_pawn_captures(p, side, out + n);
    n += gen_pushes(p, side, out + n);
    n += gen_knight_moves(p, side, out + n);
    n += gen_bishop_moves(p, side, out + n);
    n += gen_rook_moves(p, side, out + n);
    n += gen_queen_moves(p, side, out + n);
    n += gen_king_moves(p, side, out + n);
    n += gen_double_pushes(p, side, out + n);
    return n;
}

} // namespace gen
