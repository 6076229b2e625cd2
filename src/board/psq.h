// The packed middle-game/endgame score and the piece-square table that make
// move keeps summed in every position record.  The evaluation fills the table
// from its weights (eval/params.cpp); the board only adds and subtracts entries.
#pragma once
#include <cstdint>

namespace board {

// A middle-game lane (high 32 bits) and an endgame lane (low 32 bits), each a
// 31-bit two's-complement number; arithmetic works lane by lane modulo 2^31.
using PackedScore = uint64_t;

constexpr uint64_t LANE_MASK = 0x7FFFFFFF7FFFFFFFull;

inline PackedScore pack(int mg, int eg) {
    return (uint64_t(uint32_t(mg) & 0x7FFFFFFFu) << 32) | (uint32_t(eg) & 0x7FFFFFFFu);
}
inline int lane_value(uint32_t v) {
    return int32_t(v << 1) >> 1;
}
inline int mg_of(PackedScore s) {
    return lane_value(uint32_t(s >> 32));
}
inline int eg_of(PackedScore s) {
    return lane_value(uint32_t(s));
}
inline PackedScore ps_add(PackedScore a, PackedScore b) {
    return (a + b) & LANE_MASK;
}
inline PackedScore ps_sub(PackedScore a, PackedScore b) {
    // Adding 2^31 to each lane first keeps the low lane from borrowing from the high one.
    return ((a | 0x8000000080000000ull) - b) & LANE_MASK;
}
inline PackedScore ps_neg(PackedScore a) {
    return ps_sub(0, a);
}

// [side][piece type][square], material included; written only while no search runs.
extern PackedScore pst[2][8][64];

} // namespace board
