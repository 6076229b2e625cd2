// Killer moves per ply and the history counts of quiet moves.  Killers live for
// one search; the counts carry over between searches and are halved whenever one
// grows past the aging limit, so recent behaviour keeps its weight.
#include "search/history.h"

#include <cstring>

namespace search {

using board::Move;

Move killer1[MAX_KILLER_PLY];
Move killer2[MAX_KILLER_PLY];
Move evasion_killer1[MAX_KILLER_PLY];
Move evasion_killer2[MAX_KILLER_PLY];
uint64_t hits[2][8][64];
uint64_t misses[2][8][64];

namespace {

constexpr uint64_t AGE_LIMIT = 20000;

} // namespace

void clear_killers() {
    memset(killer1, 0, sizeof killer1);
    memset(killer2, 0, sizeof killer2);
    memset(evasion_killer1, 0, sizeof evasion_killer1);
    memset(evasion_killer2, 0, sizeof evasion_killer2);
}

void clear_history() {
    memset(hits, 0, sizeof hits);
    memset(misses, 0, sizeof misses);
    age_history();
}

void age_history() {
    // Raising to 2 before halving keeps every count at 1 or more, so a move never
    // seen still differs from one that keeps failing.
    for (int side = 0; side < 2; ++side)
        for (int piece = 1; piece <= 6; ++piece)
            for (int sq = 0; sq < 64; ++sq) {
                uint64_t& h = hits[side][piece][sq];
                uint64_t& m = misses[side][piece][sq];
                if (h < 2) h = 2;
                if (m < 2) m = 2;
                h >>= 1;
                m >>= 1;
            }
}

void note_killer(int ply, Move move) {
    if (ply < 0 || ply >= MAX_KILLER_PLY) return;
    if (move != killer1[ply]) {
        killer2[ply] = killer1[ply];
        killer1[ply] = move;
    }
}

void note_evasion_killer(int ply, Move move) {
    if (ply < 0 || ply >= MAX_KILLER_PLY) return;
    if (move != evasion_killer1[ply]) {
        evasion_killer2[ply] = evasion_killer1[ply];
        evasion_killer1[ply] = move;
    }
}

void note_history(int side, const QuietEntry* quiets, int count, int k) {
    bool age = false;
    for (int i = 0; i < count; ++i) {
        uint64_t& c = i == k ? hits[side][quiets[i].piece & 7][quiets[i].to & 63]
                             : misses[side][quiets[i].piece & 7][quiets[i].to & 63];
        if (++c > AGE_LIMIT) age = true;
    }
    if (age) age_history();
}

} // namespace search
