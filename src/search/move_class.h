// Move classes the searches and the self-play generator share: what a move
// takes, and whether it is quiet.
#pragma once
#include "board/move.h"
#include "board/position.h"

namespace search {

// A capture takes an enemy piece on its to-square (a castling move of any
// setup is coded as the king taking its own rook, which is none).
inline bool is_capture(const board::Position& p, board::Move m) {
    return (p.pieces[board::side_to_move(p) ^ 1][0] & board::bit(board::move_to(m))) != 0;
}
// A capture, an en-passant capture or a promotion: the moves without quiet
// history, and the moves the self-play data leaves out.
inline bool is_noisy(const board::Position& p, board::Move m) {
    const int type = board::move_type(m);
    return type == board::MT_EP || type >= board::MT_PROMO_Q || is_capture(p, m);
}
// The type of the piece m takes: a pawn for an en-passant capture, NONE for a
// move that takes nothing.
inline int captured_piece(const board::Position& p, board::Move m) {
    if (board::move_type(m) == board::MT_EP) return board::PAWN;
    return board::piece_on(p, board::side_to_move(p) ^ 1, board::move_to(m));
}

} // namespace search
