// The classic search's move-ordering memory: killer moves per ply and the
// updates of the quiet-move history that the staged generator sorts by.
#pragma once
#include <cstdint>

#include "board/position.h"
#include "gen/history.h"

namespace search::classic {

constexpr int MAX_KILLER_PLY = 128;

struct Killers {
    board::Move killer1[MAX_KILLER_PLY];
    board::Move killer2[MAX_KILLER_PLY];
    board::Move evasion1[MAX_KILLER_PLY]; // killers among check evasions
    board::Move evasion2[MAX_KILLER_PLY];
};

// One quiet move of a node, as the history update needs it.
struct QuietEntry {
    uint8_t piece;
    uint8_t to;
};

void clear_killers(Killers& k);
void clear_history(gen::QuietHistory& h);
void age_history(gen::QuietHistory& h);
void note_killer(Killers& k, int ply, board::Move move);
void note_evasion_killer(Killers& k, int ply, board::Move move);
void note_history(gen::QuietHistory& h, int side, const QuietEntry* quiets, int count, int k);

// Killers of a ply, none past the end of the tables.
inline board::Move killer1_at(const Killers& k, int ply) {
    return ply < MAX_KILLER_PLY ? k.killer1[ply] : 0;
}
inline board::Move killer2_at(const Killers& k, int ply) {
    return ply < MAX_KILLER_PLY ? k.killer2[ply] : 0;
}
inline board::Move evasion_killer1_at(const Killers& k, int ply) {
    return ply < MAX_KILLER_PLY ? k.evasion1[ply] : 0;
}
inline board::Move evasion_killer2_at(const Killers& k, int ply) {
    return ply < MAX_KILLER_PLY ? k.evasion2[ply] : 0;
}

} // namespace search::classic
