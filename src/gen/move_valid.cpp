#include "gen/move_valid.h"

#include "board/general/tables.h"
#include "board/move.h"
#include "gen/movelist.h"

namespace gen {

using namespace board;

int move_valid(const Position& p, Move m) {
    int side = p.ctm & 1;
    int from = move_from(m), to = move_to(m), type = move_type(m);
    if (m == 0) return 0;
    if (type == MT_EP) return 0;
    if (type == MT_CASTLE) {
        Move list[2];
        int n = gen_castles(p, side, list);
        for (int i = 0; i < n; ++i)
            if (list[i] == (m & 0xFFFF)) return 1;
        return 0;
    }
    Bitboard own = p.pieces[side][0];
    if (!(own & bit(from)) || (own & bit(to))) return 0;
    Bitboard occ = occupied(p);
    bool capture = (p.pieces[side ^ 1][0] & bit(to)) != 0;
    static const int search_order[6] = {KING, QUEEN, ROOK, BISHOP, KNIGHT, PAWN};
    int piece = NONE;
    for (int t : search_order)
        if (p.pieces[side][t] & bit(from)) {
            piece = t;
            break;
        }
    if (type == MT_DOUBLE && piece != PAWN) return 0;
    // A move carries a promotion type exactly when a pawn reaches its last rank.
    // A killer from a sibling node can fit the squares with the wrong piece (a
    // rook on e7 meeting the killer e7e8q, a pawn on a7 meeting a rook's a7a8),
    // and making such a move would corrupt the record or leave a pawn on the
    // last rank.
    bool last_rank = (rel_rank[side][7] & bit(to)) != 0;
    if (type >= MT_PROMO_Q && !(piece == PAWN && last_rank)) return 0;
    if (piece == PAWN && last_rank && type < MT_PROMO_Q) return 0;
    switch (piece) {
    case KNIGHT:
        return (knight_mask[from] & bit(to)) ? 1 : 0;
    case BISHOP:
        return ((bishop_lines[from] & bit(to)) && !(between[from][to] & occ)) ? 1 : 0;
    case ROOK:
        return ((rook_lines[from] & bit(to)) && !(between[from][to] & occ)) ? 1 : 0;
    case QUEEN:
        return ((queen_lines[from] & bit(to)) && !(between[from][to] & occ)) ? 1 : 0;
    case KING:
        return (king_mask[from] & bit(to)) ? 1 : 0;
    case PAWN: {
        int d = side == WHITE ? 8 : -8;
        int f1 = from + d;
        // A pawn on its last rank (only in hand-made positions) has nowhere to go.
        if (f1 < 0 || f1 > 63) return 0;
        if (capture) return (rank_of(to) == rank_of(f1) && (to == f1 - 1 || to == f1 + 1)) ? 1 : 0;
        if (occ & bit(f1)) return 0;
        if (to == f1) return 1;
        if ((rel_rank[side][1] & bit(from)) && type == MT_DOUBLE) {
            int f2 = f1 + d;
            return (!(occ & bit(f2)) && to == f2) ? 1 : 0;
        }
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace gen
