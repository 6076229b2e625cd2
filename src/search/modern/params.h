// Every constant of the modern search (search/modern/modern.h), by technique,
// so that each can be tuned without reading the search functions: they name
// these and hold no numbers of their own.
#pragma once

namespace search::modern {

// The tree.
constexpr int MAX_PLY = 120;     // no node deeper than this; its static score stands
constexpr int STACK_BACK = 4;    // stack entries before the root, so ply - 4 always exists
constexpr int TT_DEPTH_UNIT = 2; // the table counts depth in half-plies, as the classic search does
constexpr int QS_TT_DEPTH = 0;   // the table depth of a quiescence result
// A check is searched CHECK_EXTENSION plies deeper; extensions stop once a
// line is EXTENSION_PLY_FACTOR times the root depth long.
constexpr int CHECK_EXTENSION = 1;
constexpr int EXTENSION_PLY_FACTOR = 2;

// Move ordering: the history tables and their updates.  Every table entry
// moves by e += bonus - e * |bonus| / limit, so it stays within +-limit and
// recent results weigh more than old ones.
constexpr int QUIET_HISTORY_LIMIT = 16384;
constexpr int CAPTURE_HISTORY_LIMIT = 16384;
constexpr int CONT_HISTORY_LIMIT = 16384;
// The bonus of a move at a cutoff (the penalty of the moves before it):
// HISTORY_BONUS_SLOPE * depth - HISTORY_BONUS_BASE, at most HISTORY_BONUS_MAX.
constexpr int HISTORY_BONUS_SLOPE = 300;
constexpr int HISTORY_BONUS_BASE = 250;
constexpr int HISTORY_BONUS_MAX = 2400;

// The order of captures: the victim's value times this, plus the capture history.
constexpr int CAPTURE_VICTIM_SCALE = 16;
// Victim values of the ordering, by piece type (none, pawn .. king).
constexpr int ORDER_VALUE[8] = {0, 100, 320, 330, 500, 950, 0, 0};
// A capture whose exchange (in pawns) is below this waits until the quiet moves.
constexpr int GOOD_CAPTURE_SEE = 0;
// Quiet moves: their history plus the continuation histories one and two
// plies back, each weighted by these (in 1/CONT_WEIGHT_DIVISOR).
constexpr int CONT1_WEIGHT = 2;
constexpr int CONT2_WEIGHT = 1;
constexpr int CONT_WEIGHT_DIVISOR = 2;
// Evasions: the captures by victim come before every quiet evasion (the
// bonus exceeds any quiet score and is small enough for the picker's 32-bit
// order keys).
constexpr int EVASION_CAPTURE_BONUS = 1 << 17;

// The static score's correction: three tables per side to move, by
// pawn-and-king structure, by the placement of the other pieces
// (CORRECTION_ENTRIES each) and by the move before (its piece and square),
// in CORRECTION_GRAIN units a centipawn.  A node's correction is the sum of
// its three entries, each and the sum within +-CORRECTION_LIMIT; a search of
// depth d moves each entry by (d + 1) / CORRECTION_WEIGHT_SCALE of the
// distance between its result and the corrected score (at most
// CORRECTION_WEIGHT_MAX / CORRECTION_WEIGHT_SCALE).  A corrected score stays
// within +-CORRECTED_EVAL_LIMIT, below every decided score.
constexpr int CORRECTION_ENTRIES = 16384;
constexpr int CORRECTION_GRAIN = 256;
constexpr int CORRECTION_LIMIT = 96 * CORRECTION_GRAIN;
constexpr int CORRECTION_WEIGHT_SCALE = 256;
constexpr int CORRECTION_WEIGHT_MAX = 16;
constexpr int CORRECTED_EVAL_LIMIT = 20000;

// Late-move reductions: LMR_BASE + ln(depth) * ln(move number) / LMR_DIVISOR
// plies, from the move after the first LMR_FIRST_MOVES (LMR_PV_FIRST_MORE
// more at a PV node), from LMR_MIN_DEPTH on; quiet moves only, never in check.  Then one
// ply less at a PV node, after a killer or the counter move and for a check,
// one more at an expected cut node and when the static score is not
// improving, and the move's history (in units of LMR_HISTORY_DIVISOR) less.
constexpr double LMR_BASE = 0.75;
constexpr double LMR_DIVISOR = 2.25;
constexpr int LMR_MIN_DEPTH = 3;
constexpr int LMR_FIRST_MOVES = 2;
constexpr int LMR_PV_FIRST_MORE = 1;
constexpr int LMR_PV_LESS = 1;
constexpr int LMR_SPECIAL_LESS = 1;
constexpr int LMR_CHECK_LESS = 1;
constexpr int LMR_CUT_MORE = 1;
constexpr int LMR_NOT_IMPROVING_MORE = 1;
constexpr int LMR_HISTORY_DIVISOR = 8192;
constexpr int LMR_MAX_MOVES = 64; // the table's move numbers; later moves count as this one

// Pruning applies only once the node has a score that is not a decided one
// (a mate or a table result, beyond search::DECIDED_SCORE).
// Reverse futility: a zero-window node up to RFP_DEPTH whose static score
// beats beta by RFP_MARGIN per ply (RFP_IMPROVING_PLIES less when improving)
// returns it.
constexpr int RFP_DEPTH = 7;
constexpr int RFP_MARGIN = 80;
constexpr int RFP_IMPROVING_PLIES = 1;
// Null move: from NMP_MIN_DEPTH, with the static score at beta, not after a
// null move, not without pieces, not when the table's upper bound says it
// fails; reduced by NMP_BASE + depth / NMP_DEPTH_DIVISOR plus one per
// NMP_EVAL_DIVISOR of static score above beta (at most NMP_EVAL_MAX).
constexpr int NMP_MIN_DEPTH = 3;
constexpr int NMP_BASE = 3;
constexpr int NMP_DEPTH_DIVISOR = 3;
constexpr int NMP_EVAL_DIVISOR = 200;
constexpr int NMP_EVAL_MAX = 3;
// Late-move pruning: up to LMP_DEPTH, the quiet moves after the first
// LMP_BASE + depth^2 (half as many without improvement) are not searched.
constexpr int LMP_DEPTH = 8;
constexpr int LMP_BASE = 3;
constexpr int LMP_NOT_IMPROVING_DIVISOR = 2;
// Futility: up to FUTILITY_DEPTH, a quiet move that does not give check is
// not searched when the static score plus FUTILITY_BASE + FUTILITY_PER_DEPTH
// per ply plus its history / FUTILITY_HISTORY_DIVISOR stays below alpha.
constexpr int FUTILITY_DEPTH = 8;
constexpr int FUTILITY_BASE = 100;
constexpr int FUTILITY_PER_DEPTH = 100;
constexpr int FUTILITY_HISTORY_DIVISOR = 128;
// Static exchange pruning (the exchange counts SEE_PAWN centipawns a pawn):
// a quiet move losing more than SEE_QUIET_MARGIN per ply up to
// SEE_QUIET_DEPTH, a capture losing more than SEE_CAPTURE_MARGIN per ply
// squared up to SEE_CAPTURE_DEPTH.
constexpr int SEE_PAWN = 100;
constexpr int SEE_QUIET_DEPTH = 8;
constexpr int SEE_QUIET_MARGIN = 50;
constexpr int SEE_CAPTURE_DEPTH = 6;
constexpr int SEE_CAPTURE_MARGIN = 20;

// Singular extensions: from SE_MIN_DEPTH, a hash move whose entry is a
// lower bound at most SE_DEPTH_MARGIN plies shallower than the node, and
// whose siblings all fail below its score less SE_MARGIN per ply at
// (depth - 1) / SE_DEPTH_DIVISOR plies, earns SE_EXTENSION plies; when they
// reach that bound and it is at beta, the node is cut (several moves beat
// beta: a multi-cut).
constexpr int SE_MIN_DEPTH = 7;
constexpr int SE_DEPTH_MARGIN = 3;
constexpr int SE_MARGIN = 2;
constexpr int SE_DEPTH_DIVISOR = 2;
constexpr int SE_EXTENSION = 1;
// Probcut: from PROBCUT_DEPTH, a capture that beats beta + PROBCUT_MARGIN in
// the quiescence search and then at PROBCUT_REDUCTION plies less ends the
// zero-window node.
constexpr int PROBCUT_DEPTH = 5;
constexpr int PROBCUT_MARGIN = 200;
constexpr int PROBCUT_REDUCTION = 4;
// Internal iterative reduction: from IIR_MIN_DEPTH a node without a hash move
// is searched a ply shallower.
constexpr int IIR_MIN_DEPTH = 4;

// The quiescence search outside check: a capture that loses material by
// exchange is not searched, nor one whose victim (eval::piece_cp) with
// QS_DELTA_MARGIN cannot lift the standing score to alpha.
constexpr int QS_DELTA_MARGIN = 150;

// Aspiration windows at the root: from this iteration on, a window of
// +-ASPIRATION_WINDOW around the last score, grown by ASPIRATION_GROWTH_PERCENT
// at every failure and opened fully past ASPIRATION_FULL_WIDTH; the full
// window always once the last score is decided (a mate or a table result).
constexpr int ASPIRATION_DEPTH = 5;
constexpr int ASPIRATION_WINDOW = 15;
constexpr int ASPIRATION_GROWTH_PERCENT = 50;
constexpr int ASPIRATION_FULL_WIDTH = 1000;

// The clock (search/modern/time_manager.h).  TM_ENABLED: whether the
// search plans its clock itself; off, the budget rules of the caller and of
// search/time_rules.h apply, as to the classic search (the way to measure the
// manager against them again).
constexpr bool TM_ENABLED = true;
// Under a clock the search aims
// at an optimum: what is left, with the increments of the moves to come and
// less an overhead for each of them, shared over TM_HORIZON moves (or the
// moves to go, at most TM_HORIZON_MAX); never less than
// TM_OPTIMUM_FLOOR_SHARE of the clock.  Its maximum, the stop within an
// iteration, is TM_MAX_OPTIMUMS optima, at most TM_MAX_SHARE_MOVES / horizon
// and never more than TM_MAX_CLOCK_SHARE of the clock less the overhead and
// TM_SAFETY_MARGIN seconds.
constexpr int TM_HORIZON = 25;
constexpr int TM_HORIZON_MAX = 50;
constexpr double TM_OPTIMUM_FLOOR_SHARE = 0.01;
constexpr double TM_MAX_OPTIMUMS = 5.0;
constexpr double TM_MAX_SHARE_MOVES = 4.0;
constexpr double TM_MAX_CLOCK_SHARE = 0.8;
constexpr double TM_SAFETY_MARGIN = 0.005;
// After an iteration from TM_SCALE_ITERATION on, the soft limit is the
// optimum times three factors: by how many iterations the best move has
// stayed (TM_STABILITY, the last entry for every count beyond), by the share
// of the iteration's root nodes the best move took, (TM_NODE_BASE - share) *
// TM_NODE_SCALE, and by the score's fall from the iteration before,
// 1 + TM_FALL_PER_CP a centipawn, within [TM_FALL_MIN, TM_FALL_MAX].  A new
// iteration is not begun when one TM_ITERATION_GROWTH times as long as the
// last would end past the maximum.  An easy move (root_rules.h) stops the
// search after iteration TM_EASY_MOVE_ITERATION once TM_EASY_MOVE_OPTIMUMS
// have gone; a root with one move to search stops after its first iteration.
constexpr int TM_SCALE_ITERATION = 4;
constexpr double TM_STABILITY[] = {1.6, 1.3, 1.1, 0.95, 0.85, 0.8, 0.75, 0.7};
constexpr int TM_STABILITY_ENTRIES = sizeof(TM_STABILITY) / sizeof(TM_STABILITY[0]);
constexpr double TM_NODE_BASE = 1.45;
constexpr double TM_NODE_SCALE = 1.05;
constexpr double TM_FALL_PER_CP = 0.012;
constexpr double TM_FALL_MIN = 0.9;
constexpr double TM_FALL_MAX = 1.6;
constexpr double TM_ITERATION_GROWTH = 1.8;
constexpr int TM_EASY_MOVE_ITERATION = 6;
constexpr double TM_EASY_MOVE_OPTIMUMS = 0.1;

} // namespace search::modern
