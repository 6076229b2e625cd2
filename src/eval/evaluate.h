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

int evaluate(const board::Position& p);

} // namespace eval
