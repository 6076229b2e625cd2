// The modern search's memory of move ordering and its per-ply stack: records
// of the worker (search/worker.h), allocated once with it.
#pragma once
#include <cstdint>

#include "board/move.h"
#include "board/position.h"
#include "search/modern_params.h"

namespace search::modern {

// A piece of a side as one index: side * 8 + piece type (0: none).
constexpr int PIECE_SLOTS = 16;
inline int piece_slot(int side, int type) {
    return side * 8 + type;
}

// Continuation history after one move: how a move of piece to square has done
// following it.
struct ContinuationTable {
    int16_t entry[PIECE_SLOTS][64];
};

// How far the static score of positions with a pawn-and-king structure has
// fallen from what their searches found, by side to move (CORRECTION_GRAIN
// units a centipawn).
struct CorrectionTable {
    int16_t entry[2][CORRECTION_ENTRIES];
};

struct Histories {
    int16_t quiet[2][64][64];                // [side][from][to]
    int16_t capture[PIECE_SLOTS][64][8];     // [moving piece][to][victim type]
    board::Move counter[PIECE_SLOTS][64];    // [previous piece][previous to-square]
    ContinuationTable cont[PIECE_SLOTS][64]; // [previous piece][previous to-square]
    CorrectionTable pawn_correction;         // [side][pawn-and-king key]
};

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
    bool in_check;
};

constexpr int NO_EVAL = -32500;

struct SearchStack {
    StackEntry entry[MAX_PLY + STACK_BACK + 2];
};

// Empties every table (a new game, the first search).
void clear_histories(Histories& h);

// e += bonus - e * |bonus| / limit.
inline void apply_gravity(int16_t& e, int bonus, int limit) {
    int v = e;
    int magnitude = bonus < 0 ? -bonus : bonus;
    v += bonus - v * magnitude / limit;
    e = int16_t(v);
}

inline int16_t& correction_entry(Histories& h, const board::Position& p) {
    return h.pawn_correction.entry[p.ctm & 1][p.pkey & (CORRECTION_ENTRIES - 1)];
}

// The static score of p corrected by what searches of its pawn-and-king
// structure found, kept clear of the decided scores.
inline int corrected_eval(Histories& h, const board::Position& p, int raw) {
    int v = raw + correction_entry(h, p) / CORRECTION_GRAIN;
    if (v > CORRECTED_EVAL_LIMIT) v = CORRECTED_EVAL_LIMIT;
    if (v < -CORRECTED_EVAL_LIMIT) v = -CORRECTED_EVAL_LIMIT;
    return v;
}

// Moves the structure's correction toward searched - raw, by a weight that
// grows with the depth of the search that found it.
inline void update_correction(Histories& h, const board::Position& p, int raw, int searched,
                              int depth) {
    int16_t& e = correction_entry(h, p);
    int target = (searched - raw) * CORRECTION_GRAIN;
    if (target > CORRECTION_LIMIT) target = CORRECTION_LIMIT;
    if (target < -CORRECTION_LIMIT) target = -CORRECTION_LIMIT;
    const int weight = depth + 1 < CORRECTION_WEIGHT_MAX ? depth + 1 : CORRECTION_WEIGHT_MAX;
    e = int16_t((e * (CORRECTION_WEIGHT_SCALE - weight) + target * weight) /
                CORRECTION_WEIGHT_SCALE);
}

// The bonus of a move at a cutoff at depth (plies).
inline int history_bonus(int depth) {
    int b = HISTORY_BONUS_SLOPE * depth - HISTORY_BONUS_BASE;
    return b > HISTORY_BONUS_MAX ? HISTORY_BONUS_MAX : b;
}

} // namespace search::modern
