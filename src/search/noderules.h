// Rules every search node shares: scores, legality after a move, move classes,
// the copy of a line and the recording of a cutoff for move ordering.
#pragma once
#include "board/attacks.h"
#include "board/move.h"
#include "board/position.h"
#include "search/history.h"
#include "search/limits.h"
#include "search/signals.h"
#include "search/tt.h"
#include "search/worker.h"

namespace search {

constexpr int MATE_SCORE = 32000;     // a side mated at the root; mated at ply p scores p - 32000
constexpr int INFINITE_SCORE = 32001; // the root window
constexpr int MATE_SHOWN = 31800;     // scores beyond this print as mate distances
constexpr int MATE_FOUND = 31799;     // the driver stops once a score passes this
// Move types 5-7: the quiescence search outside check leaves them out.
constexpr board::Move FIRST_UNDERPROMOTION = 0x5000;

// Futility margin by remaining depth; depths 0 and 1 never reach the pruning code.
constexpr int futility_margin[14] = {300, 300, 100, 112, 200, 212, 231,
                                     244, 262, 275, 325, 337, 362, 375};
// Razoring margin by remaining depth (razoring is limited to depths below 8).
constexpr int razor_margin[8] = {0, 0, 150, 300, 300, 375, 375, 375};

// A capture, a queen promotion or an en-passant capture.
inline bool is_tactical(const board::Position& p, board::Move m) {
    int type = board::move_type(m);
    return (p.pieces[(p.ctm & 1) ^ 1][0] & board::bit(board::move_to(m))) != 0 ||
           type == board::MT_PROMO_Q || type == board::MT_EP;
}

inline bool on_seventh(int side, int square) {
    return board::rank_of(square) == (side == board::WHITE ? 6 : 1);
}

// Makes m into c and keeps it only when the mover's king is safe; a kept move
// is a node of the worker's count, a rejected one is not.  Sets the child's
// check flag.
inline bool make_legal(Worker& w, const board::Position& p, board::Position& c, board::Move m) {
    board::make_move(p, c, m);
    tt_prefetch(tt, c.key);
    int us = p.ctm & 1;
    if (board::in_check(c, us)) return false;
    ++w.nodes;
    c.incheck = board::in_check(c, us ^ 1);
    return true;
}

// Walks back along prev, no further than c's fifty-move clock (no earlier
// position can be the same), looking for c's key at odd steps.
int is_repetition(const board::Position& c);
bool has_legal_move(const board::Position& p);

// The fifty-move rule: a position 100 plies after the last capture or pawn
// move is a draw, unless its side to move is mated (c's check flag is set).
constexpr int FIFTY_MOVE_PLIES = 100;
inline bool is_fifty_draw(const board::Position& c) {
    return c.halfmove >= FIFTY_MOVE_PLIES && (!c.incheck || has_legal_move(c));
}
// A child the game's rules score as a draw before any search.
inline bool is_draw(const board::Position& c) {
    return is_repetition(c) || is_fifty_draw(c);
}

// Near the fifty-move limit a node's score may be a draw that the clock
// alone decides: such a node neither trusts nor stores table scores, so that an
// entry made under one clock is not read under another.  Further from the
// limit the table is used as always (a subtree reaching the limit far below
// is the rare case, and without the table deep searches of quiet endings
// would never end).
constexpr int FIFTY_TRUST_LIMIT = 90;
inline bool clock_sensitive(const board::Position& p) {
    return p.halfmove >= FIFTY_TRUST_LIMIT;
}

using board::set_line;

// A mate score ends the iterations once they are as deep as the mate is long:
// a shorter mate (or a longer defence) would have turned up by then, so the
// distance reported is the shortest one.
inline bool mate_settled(int score, int iteration) {
    if (score > MATE_FOUND) return iteration >= MATE_SCORE - score;
    if (score < -MATE_FOUND) return iteration >= MATE_SCORE + score;
    return false;
}

// Whether a settled score ends a search asked for a mate in mate_moves moves
// (0: none asked): only our own mate within that many moves does.  A pruning
// search can settle on a longer mate first; the shorter one the front end
// asked for turns up in a later iteration.
inline bool mate_ends_search(int score, int iteration, int mate_moves) {
    if (!mate_settled(score, iteration)) return false;
    return mate_moves == 0 || (score > MATE_FOUND && (MATE_SCORE - score + 1) / 2 <= mate_moves);
}

// Stores the result of a zero-window node: a lower bound with its refuting move
// when it failed high, else an upper bound without a move.
inline void store_bound(const board::Position& p, int depth, int best, int beta, int ply,
                        board::Move refutation) {
    if (clock_sensitive(p)) return;
    if (best >= beta)
        tt_store(tt, p.key, depth, score_to_tt(best, ply), 2, refutation);
    else
        tt_store(tt, p.key, depth, score_to_tt(best, ply), 1, 0);
}

// Move-ordering memory of a cutoff by m at a node: an evasion killer in check,
// nothing for a tactical move, a killer and the history counts for a quiet move
// (the last entry of the node's quiet list).
inline void record_cutoff(Worker& w, const board::Position& p, board::Move m, bool tactical,
                          int ply, const QuietEntry* quiets, int quiet_count) {
    if (p.incheck) {
        if (!tactical && ply < MAX_KILLER_PLY) note_evasion_killer(w.killers, ply, m);
        return;
    }
    if (tactical) return;
    if (ply < MAX_KILLER_PLY) note_killer(w.killers, ply, m);
    note_history(w.history, p.ctm & 1, quiets, quiet_count, quiet_count - 1);
}

// The node polls: every node entry counts, and every 1,024th looks at the
// signals and the clock (node_poll), well within a millisecond of thinking.
// Returns 1 when the node must return 0.
constexpr uint32_t POLL_INTERVAL = 1024;
int node_poll(Worker& w);
inline int node_entry(Worker& w) {
    if ((++w.poll_counter & (POLL_INTERVAL - 1)) == 0 && node_poll(w)) return 1;
    // The limit ends this worker's search: the front end's signal for the main
    // worker, a worker's own flag for a search that answers to nothing else.
    if (w.node_limit != 0 && w.nodes >= w.node_limit) {
        w.stop->store(1, std::memory_order_relaxed);
        return 1;
    }
    return 0;
}

// Has this worker's search been told to end?  Checked after every child.
inline bool aborted(const Worker& w) {
    return w.stop->load(std::memory_order_relaxed) != 0;
}

// The passed-square set of the side to move (squares of the opponent's half with
// no enemy pawn ahead on the same or a neighbouring file).
board::Bitboard passed_squares(const board::Position& p);

} // namespace search
