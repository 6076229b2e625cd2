// Static exchange evaluation, in pawn units.
#pragma once
#include "board/position.h"

namespace gen {

// Exchange value of move (only its squares are used) for side (ctm & 1) ^ flip.
int see(const board::Position& p, board::Move move, int flip);
// The same with the threat start values (pawn 2, minor 6, rook 9, queen 17).
int see_threat(const board::Position& p, board::Move move, int flip);
// see(p, move, 0) < 0, without the exchange when the move takes a piece worth
// at least the capturer.
bool see_loses(const board::Position& p, board::Move move);
// The least see(p, move, 0) can be: the victim's value less the mover's, since
// the side that moves may stop after any recapture.  Lets a caller with a
// threshold skip the exchange when the threshold is out of reach.
int see_floor(const board::Position& p, board::Move move);
// Independently written reference of see(p, move, 0), for the diagnostics.
int see_reference(const board::Position& p, board::Move move);

} // namespace gen
