// The repetition walk and the passed-square set, shared by the root and the
// main search.
#include "search/noderules.h"

namespace search {

int is_repetition(const board::Position& c) {
    // Step 0 is the parent; only odd steps have c's side to move.  A record
    // without a last move (a set-up position or a null move) ends the walk: what
    // lies behind it is not the same game line.
    const board::Position* r = c.prev;
    for (int step = 0; step <= 39; step++) {
        if (!r || r->last == 0) return 0;
        if ((step & 1) && r->key == c.key) return 1;
        r = r->prev;
    }
    return 0;
}

board::Bitboard passed_squares(const board::Position& p) {
    int them = (p.ctm & 1) ^ 1;
    board::Bitboard pawns = p.pieces[them][board::PAWN];
    board::Bitboard a = board::pawn_forward(them, pawns) | board::pawn_attacks(them, pawns);
    if (them == board::BLACK) {
        a |= a >> 8;
        a |= a >> 16;
        a |= a >> 32;
    } else {
        a |= a << 8;
        a |= a << 16;
        a |= a << 32;
    }
    const board::Bitboard their_half =
        them == board::BLACK ? 0xFFFFFFFF00000000ull : 0x00000000FFFFFFFFull;
    return ~a & their_half;
}

} // namespace search
