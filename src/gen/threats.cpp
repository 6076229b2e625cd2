// Threat tests the search prunes by: the largest exchange threat against the
// side to move, and whether a move checks directly with the moved piece.
#include "gen/threats.h"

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
    int m = 0;
    for (int i = 0; i < 5; ++i) {
        Bitboard b = p.pieces[S][kinds[i]];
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

} // namespace gen
