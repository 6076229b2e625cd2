// The static evaluation, in centipawns for the side to move.
#pragma once
#include <cstdint>

#include "board/position.h"
#include "eval/pawns.h"

namespace eval {

struct EvalCacheEntry {
    uint32_t key_lo;
    uint32_t key_hi;
    int32_t score;
};
constexpr int EVAL_CACHE_SIZE = 4096;

// What one search thread keeps of its evaluations: the last score of each of
// 4,096 slots and the pawn table.  Filled under the weights in force; whoever
// changes the weights empties them (clear_caches).
struct EvalCaches {
    EvalCacheEntry scores[EVAL_CACHE_SIZE];
    PawnTable pawns;
};

void clear_caches(EvalCaches& c);

// Largest magnitude a static score can have: far below the mate scores.
constexpr int EVAL_LIMIT = 30000;

int evaluate(const board::Position& p, EvalCaches& caches);

} // namespace eval
