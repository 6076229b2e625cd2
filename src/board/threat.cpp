// Threat test of the last move: does the piece the opponent just moved now hit
// one of ours?  A cheaper piece attacking a dearer one counts by itself; any
// other attack counts only when the capture would win by exchange.
#include "board/threat.h"

#include "board/general/tables.h"
#include "board/move.h"
#include "gen/see.h"

namespace board {

namespace {

// Does a capture from t of one of the candidates (with a clear path) win?
int any_winning(const Position& p, int t, Bitboard cands, Bitboard occ) {
    while (cands) {
        int o = pop_lowest(cands);
        if (between[t][o] & occ) continue;
        if (gen::see(p, make_code(t, o), 1) > 0) return 1;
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

} // namespace board
