// What the modern search remembers between nodes and searches: the history
// tables of its move ordering, the counter moves and the correction tables of
// its static score; a record of the worker (search/worker.h), allocated once
// with it.
#pragma once
#include <algorithm>
#include <cstdint>

#include "board/move.h"
#include "board/position.h"
#include "search/modern/params.h"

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

// How far the static score of positions that share a feature (a
// pawn-and-king structure, a placement of the other pieces) has fallen from
// what their searches found, by side to move (CORRECTION_GRAIN units a
// centipawn).
struct CorrectionTable {
    int16_t entry[2][CORRECTION_ENTRIES];
};

struct Histories {
    int16_t quiet[2][64][64];                    // [side][from][to]
    int16_t capture[PIECE_SLOTS][64][8];         // [moving piece][to][victim type]
    board::Move counter[PIECE_SLOTS][64];        // [previous piece][previous to-square]
    ContinuationTable cont[PIECE_SLOTS][64];     // [previous piece][previous to-square]
    CorrectionTable pawn_correction;             // [side][pawn-and-king key]
    CorrectionTable piece_correction;            // [side][key of the other pieces]
    int16_t move_correction[2][PIECE_SLOTS][64]; // [side][previous piece][previous to-square]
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
    return h.pawn_correction.entry[board::side_to_move(p)][p.pkey & (CORRECTION_ENTRIES - 1)];
}

// A key of where the knights, bishops, rooks and queens of both sides stand:
// each bitboard folded in by an odd multiplier with well-spread bits.
constexpr uint64_t PLACEMENT_KEY_MULTIPLIER = 0x9E3779B97F4A7C15ull;
inline uint64_t piece_placement_key(const board::Position& p) {
    uint64_t k = 0;
    for (int side = 0; side < 2; side++)
        for (int type = board::KNIGHT; type <= board::QUEEN; type++)
            k = (k ^ p.pieces[side][type]) * PLACEMENT_KEY_MULTIPLIER;
    return k ^ (k >> 32);
}

// The three entries of p's correction (the last one a dummy when no move
// led to p: a set-up position or a null move).
struct CorrectionEntries {
    int16_t* entry[3];
};

inline CorrectionEntries correction_entries(Histories& h, const board::Position& p,
                                            int16_t& dummy) {
    const int side = board::side_to_move(p);
    CorrectionEntries e;
    e.entry[0] = &correction_entry(h, p);
    e.entry[1] = &h.piece_correction.entry[side][piece_placement_key(p) & (CORRECTION_ENTRIES - 1)];
    e.entry[2] =
        p.last && p.mover
            ? &h.move_correction[side][piece_slot(side ^ 1, p.mover)][board::move_to(p.last)]
            : &dummy;
    return e;
}

// The sum of the entries, in CORRECTION_GRAIN units.
inline int correction_of(const CorrectionEntries& e) {
    return std::clamp(*e.entry[0] + *e.entry[1] + *e.entry[2], -CORRECTION_LIMIT, CORRECTION_LIMIT);
}

// The static score of p corrected by what searches of positions like it
// found, kept clear of the decided scores.
inline int corrected_eval(Histories& h, const board::Position& p, int raw) {
    int16_t dummy = 0;
    return std::clamp(raw + correction_of(correction_entries(h, p, dummy)) / CORRECTION_GRAIN,
                      -CORRECTED_EVAL_LIMIT, CORRECTED_EVAL_LIMIT);
}

// Moves each entry by the distance from the corrected score to searched, by
// a weight that grows with the depth of the search that found it.
inline void update_correction(Histories& h, const board::Position& p, int raw, int searched,
                              int depth) {
    int16_t dummy = 0;
    const CorrectionEntries e = correction_entries(h, p, dummy);
    const int weight = depth + 1 < CORRECTION_WEIGHT_MAX ? depth + 1 : CORRECTION_WEIGHT_MAX;
    const int miss = std::clamp((searched - raw) * CORRECTION_GRAIN - correction_of(e),
                                -2 * CORRECTION_LIMIT, 2 * CORRECTION_LIMIT);
    const int step = miss * weight / CORRECTION_WEIGHT_SCALE;
    for (int16_t* x : e.entry)
        *x = int16_t(std::clamp(*x + step, -CORRECTION_LIMIT, CORRECTION_LIMIT));
}

// The bonus of a move at a cutoff at depth (plies).
inline int history_bonus(int depth) {
    int b = HISTORY_BONUS_SLOPE * depth - HISTORY_BONUS_BASE;
    return b > HISTORY_BONUS_MAX ? HISTORY_BONUS_MAX : b;
}

} // namespace search::modern
