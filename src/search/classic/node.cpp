// The passed-square set of the classic search's extensions.
#include "search/classic/node.h"

namespace search::classic {

// Smears the squares in front of and diagonally ahead of enemy pawns to the board's edge; shifts
// of 1, 2 and 4 ranks cover it. A black pawn on e7 thus removes d, e and f on ranks 5 and 6.
board::Bitboard passed_squares(const board::Position& p) {
    int them = board::side_to_move(p) ^ 1;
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

} // namespace search::classic
