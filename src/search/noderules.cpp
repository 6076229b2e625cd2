// The repetition walk and the passed-square set, shared by the root and the
// main search.
#include "search/noderules.h"

#include "gen/movelist.h"

namespace search {

int is_repetition(const board::Position& c) {
    // Step s is the record s + 1 plies back; only odd steps have c's side to
    // move.  The walk ends at a null move (what lies behind it is not the game
    // line), at the set-up record (compared: the game may return to it), and
    // at the last capture or pawn move (nothing before it can be the same).
    const board::Position* r = c.prev;
    for (int step = 0; step < c.halfmove; step++) {
        if (!r || (r->last == 0 && r->prev)) return 0;
        if ((step & 1) && r->key == c.key) return 1;
        r = r->prev;
    }
    return 0;
}

bool has_legal_move(const board::Position& p) {
    board::Move list[gen::MAX_LIST_ANY_BOARD];
    int n = gen::gen_all(p, list);
    board::Position c;
    for (int i = 0; i < n; i++) {
        board::make_move(p, c, list[i]);
        if (!board::in_check(c, p.ctm & 1)) return true;
    }
    return false;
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
