// File fills: every set square spread along its file toward one edge.
#pragma once
#include "board/general/bitboard.h"

namespace eval {

// b together with every square above a square of b (toward rank 8).
inline board::Bitboard fill_north(board::Bitboard b) {
    b |= b << 8;
    b |= b << 16;
    b |= b << 32;
    return b;
}
// b together with every square below a square of b (toward rank 1).
inline board::Bitboard fill_south(board::Bitboard b) {
    b |= b >> 8;
    b |= b >> 16;
    b |= b >> 32;
    return b;
}
// Toward the side's promotion rank, or back toward its own first rank.
inline board::Bitboard fill_forward(int side, board::Bitboard b) {
    return side == board::WHITE ? fill_north(b) : fill_south(b);
}
inline board::Bitboard fill_backward(int side, board::Bitboard b) {
    return side == board::WHITE ? fill_south(b) : fill_north(b);
}
// The eight-bit set of files that hold a square of b (bit i = file i).
inline int file_set(board::Bitboard b) {
    return int(fill_south(b) & 0xFF);
}

} // namespace eval
