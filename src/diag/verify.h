// Cross-checks of the move machinery against itself.  Each prints what it finds
// and returns 0 when everything agrees.
#pragma once
#include "board/position.h"

namespace diag {

// The legal moves of the evasion mode against those of the full mode; 1 when the
// counts differ.
int check_evasions(const board::Position& p);
// Every legal capture, queen promotion and checking move must be in the
// quiescence list; returns the number missing.
int check_qmoves(const board::Position& p);
// Both exchange evaluations of every move, to the log; returns the number of
// moves on which they disagree.
int see_report(const board::Position& p);

} // namespace diag
