// Killer moves per ply and the history counts of quiet moves.  Killers live for
// one search; the counts carry over between searches and are halved whenever one
// grows past the aging limit, so recent behaviour keeps its weight.
#include "search/classic/ordering.h"

#include <cstring>

#include "search/classic/params.h"

namespace search::classic {

using board::Move;

void clear_killers(Killers& k) {
    memset(&k, 0, sizeof k);
}

void clear_history(gen::QuietHistory& h) {
    memset(&h, 0, sizeof h);
    age_history(h);
}

void age_history(gen::QuietHistory& hist) {
    // Raising to 2 before halving keeps every count at 1 or more, so a move never
    // seen still differs from one that keeps failing.
    for (int side = 0; side < 2; ++side)
        for (int piece = 1; piece <= 6; ++piece)
            for (int sq = 0; sq < 64; ++sq) {
                uint64_t& h = hist.hits[side][piece][sq];
                uint64_t& m = hist.misses[side][piece][sq];
                if (h < 2) h = 2;
                if (m < 2) m = 2;
                h >>= 1;
                m >>= 1;
            }
}

void note_killer(Killers& k, int ply, Move move) {
    if (ply < 0 || ply >= MAX_KILLER_PLY) return;
    if (move != k.killer1[ply]) {
        k.killer2[ply] = k.killer1[ply];
        k.killer1[ply] = move;
    }
}

void note_evasion_killer(Killers& k, int ply, Move move) {
    if (ply < 0 || ply >= MAX_KILLER_PLY) return;
    if (move != k.evasion1[ply]) {
        k.evasion2[ply] = k.evasion1[ply];
        k.evasion1[ply] = move;
    }
}

void note_history(gen::QuietHistory& h, int side, const QuietEntry* quiets, int count, int k) {
    bool age = false;
    for (int i = 0; i < count; ++i) {
        uint64_t& c = i == k ? h.hits[side][quiets[i].piece & 7][quiets[i].to & 63]
                             : h.misses[side][quiets[i].piece & 7][quiets[i].to & 63];
        if (++c > HISTORY_AGE_LIMIT) age = true;
    }
    if (age) age_history(h);
}

} // namespace search::classic
