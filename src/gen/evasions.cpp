// Evasions of a check: king moves, captures of the checking piece and moves onto
// the squares between a checking slider and the king.  The checkers are found
// from the king's square with a few set operations.
#include "gen/evasions.h"

#include "board/general/tables.h"
#include "board/move.h"
#include "gen/emit.h"

namespace gen {

using namespace board;

namespace {

// Sliders of the set that see s along lines (whole-board lines) with a clear path.
inline Bitboard clear_on(Bitboard sliders, Bitboard lines, int s, Bitboard occ) {
    Bitboard r = 0, b = sliders & lines;
    while (b) {
        int q = pop_lowest(b);
        if (!(between[q][s] & occ)) r |= bit(q);
    }
    return r;
}

// Moves of each slider onto the targets it reaches along lines with a clear path.
inline int slide_onto(Move* out, int n, Bitboard sliders, const Bitboard* lines, Bitboard t,
                      Bitboard occ) {
    while (sliders) {
        int from = pop_lowest(sliders);
        Bitboard b = lines[from] & t;
        while (b) {
            int to = pop_lowest(b);
            if (!(between[from][to] & occ)) out[n++] = make_code(from, to);
        }
    }
    return n;
}

} // namespace

int gen_takers(const Position& p, Move* out, int s) {
    const int side = p.ctm & 1;
    const Bitboard* own = p.pieces[side];
    const Bitboard occ = occupied(p);
    int n = 0;
    int type = (bit(s) & rel_rank[side][7]) ? MT_PROMO_Q : MT_NORMAL;
    n = emit_to(out, n, own[PAWN] & pawn_attacks(side ^ 1, bit(s)), s, type);
    n = emit_to(out, n, own[KNIGHT] & knight_mask[s], s);
    n = emit_to(out, n, own[KING] & king_mask[s], s);
    n = emit_to(out, n, clear_on(own[BISHOP] | own[QUEEN], bishop_lines[s], s, occ), s);
    n = emit_to(out, n, clear_on(own[ROOK] | own[QUEEN], rook_lines[s], s, occ), s);
    return n;
}

int gen_blockers(const Position& p, Move* out, Bitboard t) {
    const int side = p.ctm & 1;
    const Bitboard* own = p.pieces[side];
    const Bitboard occ = occupied(p);
    const int up = side == WHITE ? 8 : -8;
    int n = 0;

    Bitboard b = pawn_forward(side, own[PAWN]) & t;
    while (b) {
        int to = pop_lowest(b);
        out[n++] = make_code(to - up, to, (bit(to) & rel_rank[side][7]) ? MT_PROMO_Q : MT_NORMAL);
    }
    b = pawn_forward(side, pawn_forward(side, own[PAWN] & rel_rank[side][1]) & ~occ) & t &
        rel_rank[side][3];
    while (b) {
        int to = pop_lowest(b);
        out[n++] = make_code(to - 2 * up, to, MT_DOUBLE);
    }
    b = own[KNIGHT];
    while (b) {
        int from = pop_lowest(b);
        Bitboard c = knight_mask[from] & t;
        while (c) out[n++] = make_code(from, pop_lowest(c));
    }
    n = slide_onto(out, n, own[BISHOP] | own[QUEEN], bishop_lines, t, occ);
    n = slide_onto(out, n, own[ROOK] | own[QUEEN], rook_lines, t, occ);
    return n;
}

int gen_ep_captures(const Position& p, Move* out) {
    if (!p.ep) return 0;
    const int side = p.ctm & 1;
    return emit_to(out, 0, p.pieces[side][PAWN] & pawn_attacks(side ^ 1, p.ep), bitscan(p.ep),
                   MT_EP);
}

int gen_evasions(const Position& p, Move* out) {
    const int side = p.ctm & 1;
    const Bitboard* own = p.pieces[side];
    const Bitboard* enemy = p.pieces[side ^ 1];
    const Bitboard occ = occupied(p);
    const int k = bitscan(own[KING]);
    int n = 0;

    Bitboard steps = king_mask[k] & ~own[0];
    while (steps) out[n++] = make_code(k, pop_lowest(steps));

    // A knight checks only from the square it just jumped to, so at most one does.
    // It is taken from the board rather than from the last move, which a position
    // set up from text does not carry.
    Bitboard knights = enemy[KNIGHT] & knight_mask[k];
    if (knights) return n + gen_takers(p, out + n, bitscan(knights));

    Bitboard pawns = enemy[PAWN] & pawn_attacks(side, bit(k));
    if (pawns) {
        n += gen_takers(p, out + n, bitscan(pawns));
        if (p.ep) n += gen_ep_captures(p, out + n);
        return n;
    }

    Bitboard diag = clear_on(enemy[BISHOP] | enemy[QUEEN], bishop_lines[k], k, occ);
    while (diag) {
        int c = pop_lowest(diag);
        n += gen_takers(p, out + n, c);
        n += gen_blockers(p, out + n, between[c][k]);
    }
    Bitboard straight = clear_on(enemy[ROOK] | enemy[QUEEN], rook_lines[k], k, occ);
    while (straight) {
        int c = pop_lowest(straight);
        n += gen_takers(p, out + n, c);
        n += gen_blockers(p, out + n, between[c][k]);
    }
    return n;
}

} // namespace gen
