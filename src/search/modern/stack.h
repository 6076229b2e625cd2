// The modern search's per-ply stack, a record of the worker (search/worker.h)
// allocated once with it.
#pragma once
#include "board/move.h"
#include "search/modern/histories.h"
#include "search/modern/params.h"

namespace search::modern {

// What a node leaves for the nodes below it.  The entry of ply p is written
// by the node at p: its static score, the move it is searching and that
// move's continuation table.  The killers of ply p are the quiet moves that
// cut off nodes at p; every node empties those of its children's ply.
struct StackEntry {
    int static_eval;      // NO_EVAL in check
    board::Move move;     // the move being searched here (0: a null move or none)
    int piece;            // its piece slot (0: none)
    board::Move excluded; // the move a singular test leaves out (0: none)
    board::Move killers[2];
    ContinuationTable* cont; // continuation entry of move (null: none)
};

constexpr int NO_EVAL = -32500;

struct SearchStack {
    StackEntry entry[MAX_PLY + STACK_BACK + 2];
};

} // namespace search::modern
