// Rules of the classic search's nodes that the modern search does not share:
// its class of tactical moves, the pawn tests of its extensions, the bounds a
// zero-window node stores and the move-ordering memory of a cutoff.
#pragma once
#include "board/move.h"
#include "board/position.h"
#include "search/classic/ordering.h"
#include "search/move_class.h"
#include "search/noderules.h"
#include "search/worker.h"

namespace search::classic {

// Move types 5-7: the quiescence search outside check leaves them out.
constexpr board::Move FIRST_UNDERPROMOTION = 0x5000;

// The tactical moves: the noisy ones but a quiet under-promotion, which the
// classic search orders and searches as a quiet move.
inline bool is_tactical(const board::Position& p, board::Move m) {
    return is_noisy(p, m) && !(board::move_type(m) > board::MT_PROMO_Q && !is_capture(p, m));
}

inline bool on_seventh(int side, int square) {
    return board::rank_of(square) == (side == board::WHITE ? 6 : 1);
}

// The passed-square set of the side to move (squares of the opponent's half with
// no enemy pawn ahead on the same or a neighbouring file).
board::Bitboard passed_squares(const board::Position& p);

// Stores the result of a zero-window node: a lower bound with its refuting move
// when it failed high, else an upper bound without a move.
inline void store_bound(const board::Position& p, int depth, int best, int beta, int ply,
                        board::Move refutation) {
    if (clock_sensitive(p)) return;
    if (best >= beta)
        tt_store(tt, p.key, depth, score_to_tt(best, ply), BOUND_LOWER, refutation);
    else
        tt_store(tt, p.key, depth, score_to_tt(best, ply), BOUND_UPPER, 0);
}

// Move-ordering memory of a cutoff by m at a node: an evasion killer in check,
// nothing for a tactical move, a killer and the history counts for a quiet move
// (the last entry of the node's quiet list).
inline void record_cutoff(Worker& w, const board::Position& p, board::Move m, bool tactical,
                          int ply, const QuietEntry* quiets, int quiet_count) {
    if (p.incheck) {
        if (!tactical && ply < MAX_KILLER_PLY) note_evasion_killer(w.classic.killers, ply, m);
        return;
    }
    if (tactical) return;
    if (ply < MAX_KILLER_PLY) note_killer(w.classic.killers, ply, m);
    note_history(w.classic.history, board::side_to_move(p), quiets, quiet_count, quiet_count - 1);
}

} // namespace search::classic
