// Bitboard primitives: a set of squares in one 64-bit word, bit s = square s
// (0 = a1, 7 = h1, 56 = a8, 63 = h8; file = s & 7, rank = s >> 3).
#pragma once
#include <cstdint>

namespace board {

using Bitboard = uint64_t;

constexpr int WHITE = 0;
constexpr int BLACK = 1;

constexpr Bitboard NOT_A_FILE = 0xFEFEFEFEFEFEFEFEull;
constexpr Bitboard NOT_H_FILE = 0x7F7F7F7F7F7F7F7Full;

constexpr Bitboard bit(int s) {
    return Bitboard(1) << s;
}
constexpr int file_of(int s) {
    return s & 7;
}
constexpr int rank_of(int s) {
    return s >> 3;
}

// Lowest set square of a non-empty set.  Sets are always walked from the lowest
// square upward, which fixes generation order everywhere.
inline int bitscan(Bitboard b) {
    return __builtin_ctzll(b);
}
inline int popcount(Bitboard b) {
    return __builtin_popcountll(b);
}
// Removes and returns the lowest square of a non-empty set.
inline int pop_lowest(Bitboard& b) {
    int s = __builtin_ctzll(b);
    b &= b - 1;
    return s;
}

// Pawn steps by side: forward, capture towards the h-file, capture towards the a-file.
inline Bitboard pawn_forward(int side, Bitboard b) {
    return side == WHITE ? b << 8 : b >> 8;
}
inline Bitboard pawn_capture_h(int side, Bitboard b) {
    return (side == WHITE ? b << 9 : b >> 7) & NOT_A_FILE;
}
inline Bitboard pawn_capture_a(int side, Bitboard b) {
    return (side == WHITE ? b << 7 : b >> 9) & NOT_H_FILE;
}
inline Bitboard pawn_attacks(int side, Bitboard b) {
    return pawn_capture_h(side, b) | pawn_capture_a(side, b);
}
// The squares beside the squares of b on the same rank.
inline Bitboard beside(Bitboard b) {
    return ((b << 1) & NOT_A_FILE) | ((b >> 1) & NOT_H_FILE);
}

} // namespace board
