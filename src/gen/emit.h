// Writing moves from square sets: the loops every generator shares.  Each walks
// its set from the lowest square upward, appends at out[n] and returns the new n.
#pragma once
#include "board/general/tables.h"
#include "board/move.h"

namespace gen {

// One move from `from` to each square of targets.
inline int emit_from(board::Move* out, int n, int from, board::Bitboard targets, int type = 0) {
    while (targets) out[n++] = board::make_code(from, board::pop_lowest(targets), type);
    return n;
}

// The moves of every piece of pieces that steps by a mask table (knight_mask,
// king_mask) onto a square of keep.
inline int emit_steps(board::Move* out, int n, board::Bitboard pieces, const board::Bitboard* masks,
                      board::Bitboard keep) {
    while (pieces) {
        int from = board::pop_lowest(pieces);
        n = emit_from(out, n, from, masks[from] & keep);
    }
    return n;
}

// The line attacks of a slider on from, line kind by line kind from first to
// last, each kind's targets filtered by keep.
inline int emit_slides(board::Move* out, int n, int from, int first, int last, board::Bitboard occ,
                       board::Bitboard keep) {
    for (int k = first; k <= last; ++k)
        n = emit_from(out, n, from, board::line_attack(k, from, occ) & keep);
    return n;
}

// emit_slides for every piece of pieces.
inline int emit_sliders(board::Move* out, int n, board::Bitboard pieces, int first, int last,
                        board::Bitboard occ, board::Bitboard keep) {
    while (pieces) n = emit_slides(out, n, board::pop_lowest(pieces), first, last, occ, keep);
    return n;
}

// One move to `to` from each square of froms.
inline int emit_to(board::Move* out, int n, board::Bitboard froms, int to, int type = 0) {
    while (froms) out[n++] = board::make_code(board::pop_lowest(froms), to, type);
    return n;
}

// One pawn move onto each square of targets, from the target minus delta.  The
// en-passant square gives an en-passant capture, the last rank a queen
// promotion, any other square the given type.
inline int emit_pawn(board::Move* out, int n, board::Bitboard targets, int delta,
                     board::Bitboard ep = 0, board::Bitboard last_rank = 0,
                     int type = board::MT_NORMAL) {
    while (targets) {
        int to = board::pop_lowest(targets);
        board::Bitboard b = board::bit(to);
        int t = (b & ep) ? board::MT_EP : (b & last_rank) ? board::MT_PROMO_Q : type;
        out[n++] = board::make_code(to - delta, to, t);
    }
    return n;
}

} // namespace gen
