// King and pawn against king, and the scaling of drawish or decisive material.
#pragma once
#include <cstdint>

#include "board/position.h"

namespace eval {

extern uint8_t kpk_bitbase[24576];

// Builds the bitbase (start-up); cheap enough to run every time.
void init_kpk();
// Squares in the bitbase frame (the pawn moves toward rank 1).
int kpk_probe(int strong_king, int pawn, int weak_king, int strong_to_move);
// Centipawns from White's point of view; only for two kings and one pawn.
int kpk_score(const board::Position& p);
int scale_endgame(const board::Position& p, int v, int wsig, int bsig);

} // namespace eval
