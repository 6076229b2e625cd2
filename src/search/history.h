// Killer moves per ply and the history counts that order quiet moves.
#pragma once
#include <cstdint>

#include "board/position.h"

namespace search {

constexpr int MAX_KILLER_PLY = 128;
extern board::Move killer1[MAX_KILLER_PLY];
extern board::Move killer2[MAX_KILLER_PLY];
extern board::Move evasion_killer1[MAX_KILLER_PLY];
extern board::Move evasion_killer2[MAX_KILLER_PLY];
extern uint64_t hits[2][8][64];
extern uint64_t misses[2][8][64];

// One quiet move of a node, as the history update needs it.
struct QuietEntry {
    uint8_t piece;
    uint8_t to;
};

void clear_killers();
void clear_history();
void age_history();
void note_killer(int ply, board::Move move);
void note_evasion_killer(int ply, board::Move move);
void note_history(int side, const QuietEntry* quiets, int count, int k);

// Killers of a ply, none past the end of the tables.
inline board::Move killer1_at(int ply) {
    return ply < MAX_KILLER_PLY ? killer1[ply] : 0;
}
inline board::Move killer2_at(int ply) {
    return ply < MAX_KILLER_PLY ? killer2[ply] : 0;
}
inline board::Move evasion_killer1_at(int ply) {
    return ply < MAX_KILLER_PLY ? evasion_killer1[ply] : 0;
}
inline board::Move evasion_killer2_at(int ply) {
    return ply < MAX_KILLER_PLY ? evasion_killer2[ply] : 0;
}

} // namespace search
