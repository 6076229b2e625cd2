// The static evaluation, in centipawns for the side to move.
#pragma once
#include <cstdint>

#include "board/position.h"

namespace eval {

struct EvalCacheEntry {
    uint32_t key_lo;
    uint32_t key_hi;
    int32_t score;
};
extern EvalCacheEntry eval_cache[4096];

// Largest magnitude a static score can have: far below the mate scores.
constexpr int EVAL_LIMIT = 30000;

int evaluate(const board::Position& p);

} // namespace eval
