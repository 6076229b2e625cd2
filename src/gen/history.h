// The success counts that order quiet moves: how often a move of a side's
// piece to a square caused a cutoff (hits) or was searched without one
// (misses).  The search owns one per worker and updates it; the staged
// generator only reads the rates.
#pragma once
#include <cstdint>

namespace gen {

struct QuietHistory {
    uint64_t hits[2][8][64]; // [side][piece][to-square]
    uint64_t misses[2][8][64];
};

// Sort key of a quiet move: its success rate scaled to 0..2048.
inline int quiet_rate(const QuietHistory& h, int side, int piece, int to) {
    uint64_t hit = h.hits[side][piece][to];
    uint64_t miss = h.misses[side][piece][to];
    return int(hit * 2048 / (hit + miss + 1));
}

} // namespace gen
