// Threat tests the search prunes by: the largest exchange threat against the
// side to move, whether a move checks directly with the moved piece, and
// whether the piece the opponent just moved now hits one of ours.
#include "gen/threats.h"

#include "board/attacks.h"
#include "board/general/tables.h"
#include "board/move.h"
#include "gen/piece_at.h"
#include "gen/see.h"

namespace gen {

using namespace board;

int threat_value(const Position& p) {
    const int S = p.ctm & 1, T = S ^ 1;
    // A pawn one step from promoting is a threat whatever the exchanges say.
    if (p.pieces[T][PAWN] & rel_rank[T][6]) return 15;

    // Heaviest kinds first; once one of them is seriously en prise the lighter
    // pieces cannot change the picture enough to be worth the exchanges.
    static constexpr int kinds[5] = {QUEEN, ROOK, BISHOP, KNIGHT, PAWN};
    static constexpr int limits[5] = {-4, -3, -2, -1, 0};
    // A piece no enemy piece attacks scores 0 and cannot lower the minimum, so
    // only the attacked ones are priced: most pieces, most of the time, are not.
    const Bitboard attacked = attacks_of(p, T);
    int m = 0;
    for (int i = 0; i < 5; ++i) {
        Bitboard b = p.pieces[S][kinds[i]] & attacked;
        while (b) {
            int q = pop_lowest(b);
            int v = see_threat(p, make_code(q, q), 0);
            if (v < m) m = v;
        }
        if (i == 4 || m < limits[i]) break;
    }
    return -m;
}

int gives_check(const Position& p, Move move) {
    const int S = p.ctm & 1;
    const int f = move_from(move), t = move_to(move);
    const int k = bitscan(p.pieces[S ^ 1][KING]);
    const Bitboard occ = occupied(p); // the mover still stands on f
    switch (piece_at_king_first(p, S, f)) {
    case PAWN:
        return (pawn_attacks(S, bit(t)) & bit(k)) != 0;
    case KNIGHT:
        return (knight_mask[t] & bit(k)) != 0;
    case BISHOP:
        return (bishop_lines[t] & bit(k)) && !(between[t][k] & occ);
    case ROOK:
        return (rook_lines[t] & bit(k)) && !(between[t][k] & occ);
    case QUEEN:
        return (queen_lines[t] & bit(k)) && !(between[t][k] & occ);
    case KING:
        return (king_mask[t] & bit(k)) != 0;
    }
    return 0;
}

namespace {

// Does a capture from t of one of the candidates (with a clear path) win?
int any_winning(const Position& p, int t, Bitboard cands, Bitboard occ) {
    while (cands) {
        int o = pop_lowest(cands);
        if (between[t][o] & occ) continue;
        if (see(p, make_code(t, o), 1) > 0) return 1;
    }
    return 0;
}

int any_clear(int t, Bitboard cands, Bitboard occ) {
    while (cands) {
        int o = pop_lowest(cands);
        if (!(between[t][o] & occ)) return 1;
    }
    return 0;
}

} // namespace

int last_move_threat(const Position& p) {
    if (p.last == 0 || p.ctm == 0) return 0;
    const int t = move_to(p.last);
    const int us = p.ctm & 1, them = us ^ 1;
    const Bitboard occ = occupied(p);
    const Bitboard* mine = p.pieces[us];
    const Bitboard* theirs = p.pieces[them];
    const Bitboard at = bit(t);

    if (theirs[PAWN] & at) return (pawn_attacks(them, at) & mine[0] & ~mine[PAWN]) ? 2 : 0;
    if (theirs[KNIGHT] & at) {
        if (knight_mask[t] & (mine[ROOK] | mine[QUEEN])) return 2;
        return any_winning(p, t, knight_mask[t] & (mine[BISHOP] | mine[PAWN]), 0);
    }
    if (theirs[BISHOP] & at) {
        if (any_clear(t, bishop_lines[t] & (mine[ROOK] | mine[QUEEN]), occ)) return 2;
        return any_winning(p, t, bishop_lines[t] & (mine[KNIGHT] | mine[PAWN]), occ);
    }
    if (theirs[ROOK] & at) {
        if (any_clear(t, rook_lines[t] & mine[QUEEN], occ)) return 2;
        return any_winning(p, t, rook_lines[t] & (mine[KNIGHT] | mine[BISHOP] | mine[PAWN]), occ);
    }
    if (theirs[QUEEN] & at) return any_winning(p, t, queen_lines[t] & mine[0] & ~mine[QUEEN], occ);
    return 0;
}

} // namespace gen
