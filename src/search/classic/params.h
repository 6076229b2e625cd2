// Every number the classic search decides by, by technique, so that the
// engine's frozen reference reads as a table beside the modern search's
// (search/modern/params.h): its functions name these and hold no numbers of
// their own.  Depths are in half-plies, as the classic search counts them;
// the command-line settings razor, hd1 and hd2 (core/settings.h) are read
// where they apply.
#pragma once
#include <cstdint>

namespace search::classic {

// The tree.
constexpr int PLY = 2;             // half-plies of one move
constexpr int ITERATION_EXTRA = 1; // iteration i searches PLY * i + ITERATION_EXTRA half-plies
constexpr int QS_HORIZON = 1;      // a node with this depth or less is a quiescence node

// Root extensions: a full ply for a check; half a ply each for a pawn that
// reaches the seventh rank and for one that reaches a passed square, at most
// ROOT_MAX_EXTENSION in all.
constexpr int ROOT_CHECK_EXTENSION = 2;
constexpr int ROOT_PAWN_EXTENSION = 1;
constexpr int ROOT_MAX_EXTENSION = 2;

// Extensions below the root: half a ply for a check, and half a ply more for
// a pawn to the seventh rank or (at principal-variation nodes) a capture of a
// piece that the exchange does not lose.
constexpr int CHECK_EXTENSION = 1;
constexpr int SEVENTH_RANK_EXTENSION = 1;
constexpr int CAPTURE_EXTENSION = 1;

// The singular extension of the hash move at principal-variation nodes: from
// SINGULAR_DEPTH, when every other move fails below the hash score less
// SINGULAR_MARGIN in a search SINGULAR_REDUCTION shallower, the hash move
// earns SINGULAR_EXTENSION.
constexpr int SINGULAR_DEPTH = 10;
constexpr int SINGULAR_MARGIN = 80;
constexpr int SINGULAR_REDUCTION = 8;
constexpr int SINGULAR_EXTENSION = 1;

// Internal iterative deepening: a principal-variation node deeper than
// IID_DEPTH without a hash move searches itself IID_REDUCTION shallower first.
constexpr int IID_DEPTH = 9;
constexpr int IID_REDUCTION = 4;

// A zero-window node of this depth or less is shallow: a static null move in
// place of a searched one, only tactics and checks when even futility cannot
// reach beta, and no reductions (at principal-variation nodes too).
constexpr int SHALLOW_DEPTH = 5;

// Late-move reductions of quiet moves that are neither interesting nor
// killers: log_table[n] half-plies for the n-th reducible move from the
// (LMR_START_PV + 1)-th on at principal-variation nodes, LMR_ZW_BASE more from
// the (LMR_START + 1)-th on at zero-window nodes; up to THREAT_TEST_DEPTH a
// move that makes a threat is not reduced.
constexpr int LMR_START_PV = 4;
constexpr int LMR_START = 1;
constexpr int LMR_ZW_BASE = 2;
constexpr int THREAT_TEST_DEPTH = 9;

// Null move at zero-window nodes deeper than SHALLOW_DEPTH: NULL_REDUCTION
// half-plies less (NULL_DEEP_REDUCTION from NULL_DEEP_DEPTH on); a cutoff
// deeper than NULL_VERIFY_DEPTH is verified by a search of the node itself
// NULL_VERIFY_REDUCTION shallower.
constexpr int NULL_REDUCTION = 8;
constexpr int NULL_DEEP_DEPTH = 16;
constexpr int NULL_DEEP_REDUCTION = 10;
constexpr int NULL_VERIFY_DEPTH = 11;
constexpr int NULL_VERIFY_REDUCTION = 10;
// The static null move of shallow nodes: the static score less THREAT_WEIGHT
// per threat (gen::threat_value) still reaches beta, by STATIC_NULL_MARGIN
// from STATIC_NULL_MARGIN_DEPTH on.
constexpr int THREAT_WEIGHT = 20;
constexpr int STATIC_NULL_MARGIN = 16;
constexpr int STATIC_NULL_MARGIN_DEPTH = 4;

// Razoring below RAZOR_DEPTH (and below the razor setting): a node whose
// static score lies razor_margin[depth] under beta is left to the quiescence
// search when that confirms it.
constexpr int RAZOR_DEPTH = 8;
constexpr int razor_margin[RAZOR_DEPTH] = {0, 0, 150, 300, 300, 375, 375, 375};

// Futility and late-move pruning of quiet moves below PRUNE_DEPTH: a move is
// pruned when the static score with futility_margin[depth] stays below beta,
// or, below LMP_DEPTH, once the node has made hd1 moves (up to
// LMP_SPLIT_DEPTH) or hd2 moves (deeper).  Depths 0 and 1 never reach it.
constexpr int PRUNE_DEPTH = 12;
constexpr int futility_margin[14] = {300, 300, 100, 112, 200, 212, 231,
                                     244, 262, 275, 325, 337, 362, 375};
constexpr int LMP_DEPTH = 6;
constexpr int LMP_SPLIT_DEPTH = 3;

// The quiescence search: a capture that cannot lift the score to alpha with
// its victim and DELTA_MARGIN is not made; below QDEPTH_LIMIT a side not in
// check only stands pat.  Its depth falls by PLY a ply from 0; its results
// are stored at depth 0 (the first ply, with checks) or -PLY.
constexpr int DELTA_MARGIN = 60;
constexpr int QDEPTH_LIMIT = -25;

// The history counts are halved once one passes HISTORY_AGE_LIMIT.
constexpr uint64_t HISTORY_AGE_LIMIT = 20000;

} // namespace search::classic
