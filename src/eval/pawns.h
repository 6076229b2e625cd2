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
extern ETableEntry etable[ETABLE_SIZE];
extern uint64_t etable_probes;
extern uint64_t etable_hits;

void etable_clear();
PackedScore eval_pawns(const board::Position& p, ETableEntry*& entry);

} // namespace eval
