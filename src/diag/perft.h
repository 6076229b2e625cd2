// Leaf counts of the legal-move tree, walked through the staged generator.
#pragma once
#include <cstdint>

#include "board/position.h"

namespace diag {

// Legal moves made by the counters below, and castling moves made at the last ply.
extern int64_t perft_nodes;
extern uint64_t perft_castles;

// Leaves of the tree of the given depth; the outermost call (inner = 0) prints a
// dot after each root move's subtree.
uint64_t perft(const board::Position& p, int depth, int inner);
// The same count, taking the first ply from the complete move list and checking
// both hash keys of every position it makes against their from-scratch values.
uint64_t perft_keys(const board::Position& p, int depth, int inner);

} // namespace diag
