// The static evaluation, in centipawns for the side to move.
#pragma once
#include <cstdint>

#include "board/position.h"
#include "eval/nnue_accumulator.h"
#include "eval/pawns.h"

namespace eval {

struct EvalCacheEntry {
    uint32_t key_lo;
    uint32_t key_hi;
    int32_t score;
};
constexpr int EVAL_CACHE_SIZE = 4096;

// What one search thread keeps of its evaluations: the last score of each of
// 4,096 slots, the pawn table and the network's accumulators, and the
// evaluator they serve: the 43-weight evaluation (network false, the
// default) or the network in nnue_network.h's `network`, which must be
// loaded.  A search sets the evaluator from its settings (use_network).
// Filled under the weights in force; whoever changes the 43 weights empties
// them (clear_caches).  A change of network empties them by itself:
// evaluate() finds the caches' epoch behind the current one.
struct EvalCaches {
    EvalCacheEntry scores[EVAL_CACHE_SIZE];
    PawnTable pawns;
    AccumulatorStack accumulators;
    uint32_t epoch;
    bool network;
};

void clear_caches(EvalCaches& c);

// Makes c serve the network (on) or the 43-weight evaluation; a change
// empties c.
void use_network(EvalCaches& c, bool on);
// Called whenever the network changes: every thread's caches are emptied at
// its next evaluation.
void evaluator_changed();

// The network's score of p in centipawns for the side to move, within
// NETWORK_SCORE_LIMIT, whichever evaluator the caches serve.
int network_evaluate(const board::Position& p, EvalCaches& caches);

// Largest magnitude a static score can have: far below the mate scores.
constexpr int EVAL_LIMIT = 30000;
// The network's scores stay well inside that, and below the endgame tables'
// wins (30000, with distances beyond 29000): no static score reads as one.
constexpr int NETWORK_SCORE_LIMIT = 10000;

// The static score of p for its side to move, by the evaluator caches serve.
int evaluate(const board::Position& p, EvalCaches& caches);

} // namespace eval
