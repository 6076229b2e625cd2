// Writing moves from square sets: the loops every generator shares.  Each walks
// its set from the lowest square upward, appends at out[n] and returns the new n.
#pragma once
#include "board/move.h"

namespace gen {

// One move from `from` to each square of targets.
inline int emit_from(board::Move* out, int n, int from, board::Bitboard targets, int type = 0) {
    while (targets) out[n++] = board::make_code(from, board::pop_lowest(targets), type);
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
