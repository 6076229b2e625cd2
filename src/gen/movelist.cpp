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

namespace {

// Is square s attacked by side `by` when the board holds occ?
bool attacked_through(const Position& p, int s, int by, Bitboard occ) {
    const Bitboard* them = p.pieces[by];
    if (knight_mask[s] & them[KNIGHT]) return true;
    if (king_mask[s] & them[KING]) return true;
    if (pawn_attacks(by ^ 1, bit(s)) & them[PAWN]) return true;
    if (bishop_attacks(s, occ) & (them[BISHOP] | them[QUEEN])) return true;
    return (rook_attacks(s, occ) & (them[ROOK] | them[QUEEN])) != 0;
}

// The squares from a to b on one rank, both included.
Bitboard span(int a, int b) {
    return between[a][b] | bit(a) | bit(b);
}

// Castling from any start setup, coded as the king taking its rook.  Every
// square the king or the rook crosses or lands on must be empty but for those
// two, and no square of the king's way, its own and its destination included,
// attacked.  The attacks are taken with both men lifted off the board: a rook
// beside the king that shields it along the rank no longer shields it from
// the destination, and the king itself no longer hides the squares behind it.
int gen_castles_any_setup(const Position& p, int side, Move* out) {
    const int k = p.castle_king[side];
    if (k == NO_SQUARE) return 0;
    const int base = side == WHITE ? 0 : 56;
    const Bitboard occ = occupied(p);
    int n = 0;
    for (int wing = KING_SIDE; wing <= QUEEN_SIDE; ++wing) {
        const int r = p.castle_rook[side][wing];
        if (r == NO_SQUARE || (p.moved & (bit(k) | bit(r)))) continue;
        const int king_to = base + (wing == KING_SIDE ? 6 : 2);
        const int rook_to = base + (wing == KING_SIDE ? 5 : 3);
        const Bitboard rest = occ & ~(bit(k) | bit(r));
        if ((span(k, king_to) | span(r, rook_to)) & rest) continue;
        bool safe = true;
        for (Bitboard way = span(k, king_to); way && safe;)
            safe = !attacked_through(p, pop_lowest(way), side ^ 1, rest);
        if (safe) out[n++] = make_code(k, r, MT_CASTLE);
    }
    return n;
}

} // namespace

int gen_castles(const Position& p, int side, Move* out) {
    if (p.chess960) return gen_castles_any_setup(p, side, out);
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
