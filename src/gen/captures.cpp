// The generators behind the captures stage and the quiet stage.  Pieces and
// targets are walked from the lowest square upward; that order is the tie-break
// of the stable sort in the staged generator.
#include "gen/captures.h"

#include "board/general/tables.h"
#include "board/move.h"
#include "gen/emit.h"

namespace gen {

using namespace board;

int gen_captures(const Position& p, Move* out) {
    const int side = p.ctm & 1;
    const Bitboard* own = p.pieces[side];
    const Bitboard enemy = p.pieces[side ^ 1][0];
    const Bitboard occ = enemy | own[0];
    const Bitboard last_rank = rel_rank[side][7];
    const Bitboard pawns = own[PAWN];
    int n = 0;

    // Towards the a-file (White +7, Black -9), then towards the h-file.
    n = emit_pawn(out, n, pawn_capture_a(side, pawns) & (enemy | p.ep), side == WHITE ? 7 : -9,
                  p.ep, last_rank);
    n = emit_pawn(out, n, pawn_capture_h(side, pawns) & (enemy | p.ep), side == WHITE ? 9 : -7,
                  p.ep, last_rank);
    Bitboard promo = pawn_forward(side, pawns & rel_rank[side][6]) & ~occ;
    n = emit_pawn(out, n, promo, side == WHITE ? 8 : -8, 0, last_rank);

    n = emit_steps(out, n, own[KNIGHT], knight_mask, enemy);
    n = emit_sliders(out, n, own[BISHOP] | own[QUEEN], LINE_DIAG, LINE_ANTI, occ, enemy);
    n = emit_sliders(out, n, own[ROOK] | own[QUEEN], LINE_FILE, LINE_RANK, occ, enemy);
    n = emit_steps(out, n, own[KING], king_mask, enemy);
    return n;
}

int gen_knight_quiets(const Position& p, int side, Move* out) {
    return emit_steps(out, 0, p.pieces[side][KNIGHT], knight_mask, ~occupied(p));
}

int gen_bishop_quiets(const Position& p, int side, Move* out) {
    const Bitboard occ = occupied(p);
    return emit_sliders(out, 0, p.pieces[side][BISHOP], LINE_DIAG, LINE_ANTI, occ, ~occ);
}

int gen_rook_quiets(const Position& p, int side, Move* out) {
    const Bitboard occ = occupied(p);
    return emit_sliders(out, 0, p.pieces[side][ROOK], LINE_FILE, LINE_RANK, occ, ~occ);
}

int gen_queen_quiets(const Position& p, int side, Move* out) {
    const Bitboard occ = occupied(p);
    return emit_sliders(out, 0, p.pieces[side][QUEEN], LINE_DIAG, LINE_RANK, occ, ~occ);
}

int gen_king_quiets(const Position& p, int side, Move* out) {
    return emit_steps(out, 0, p.pieces[side][KING], king_mask, ~occupied(p));
}

} // namespace gen
