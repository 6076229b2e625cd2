// Rules every node of either search shares: legality after a move and the
// node count, the node polls, the table's trust near the fifty-move limit,
// the endgame tables' cutoff, the copy of a line and when a mate is settled.
#pragma once
#include "board/attacks.h"
#include "board/move.h"
#include "board/position.h"
#include "search/draws.h"
#include "search/limits.h"
#include "search/move_class.h"
#include "search/scores.h"
#include "search/signals.h"
#include "search/tablebase.h"
#include "search/tt.h"
#include "search/worker.h"

namespace search {

// Makes m into c and keeps it only when the mover's king is safe; a kept move
// is a node of the worker's count, a rejected one is not.  Sets the child's
// check flag.
inline bool make_legal(Worker& w, const board::Position& p, board::Position& c, board::Move m) {
    board::make_move(p, c, m);
    tt_prefetch(tt, c.key);
    int us = board::side_to_move(p);
    // Most moves cannot expose the king; only the rest are tested on the child.
    if (!board::keeps_king_safe(p, m) && board::in_check(c, us)) return false;
    ++w.nodes;
    c.incheck = board::in_check(c, us ^ 1);
    return true;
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

// The endgame tables below the root: a node they cover (table_node, depth in
// the table's half-plies) probes its WDL outcome, counted in tbhits; when
// that bound decides the window (alpha, beta) it is stored with depth and is
// the node's score.  False when the node goes on searching.
inline bool table_cutoff(Worker& w, const board::Position& p, int depth, int ply, int alpha,
                         int beta, int& score) {
    if (!tables.largest || !table_node(p, depth)) return false;
    int s;
    Bound bound;
    if (!probe_wdl(p, ply, s, bound)) return false;
    w.tbhits++;
    if (bound == BOUND_EXACT || (bound == BOUND_LOWER && s >= beta) ||
        (bound == BOUND_UPPER && s <= alpha)) {
        tt_store(tt, p.key, depth, score_to_tt(s, ply), bound, 0);
        score = s;
        return true;
    }
    return false;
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

} // namespace search
