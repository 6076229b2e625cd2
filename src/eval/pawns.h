// Pawn-structure evaluation and its table keyed by the pawn-and-king key.
#pragma once
#include <cstdint>

#include "board/position.h"
#include "eval/params.h"

namespace eval {

struct ETableEntry {
    uint32_t key_lo;
    uint32_t key_hi;
    PackedScore score;       // White minus Black
    uint8_t passed_white[8]; // advanced passed pawns, ascending, 0 ends the list
    uint8_t passed_black[8];
};

constexpr int ETABLE_SIZE = 131072;

// The pawn table of one search thread (4 MB), with its probe statistics.
struct PawnTable {
    ETableEntry entries[ETABLE_SIZE];
    uint64_t probes;
    uint64_t hits;
};

// Forgets every entry; the statistics go on counting.
void etable_clear(PawnTable& t);
// The pawn-structure score of p (White minus Black); entry is set to p's
// entry, which also holds the passed-pawn lists.
PackedScore eval_pawns(const board::Position& p, PawnTable& t, ETableEntry*& entry);

} // namespace eval
