// Castling rights and start squares for both kinds of record (standard and any
// start setup), and the castling field of a FEN.
#include "board/position.h"

namespace board {

int castle_king_from(const Position& p, int side) {
    if (p.chess960) return p.castle_king[side];
    return side == WHITE ? 4 : 60;
}

int castle_rook_from(const Position& p, int side, int wing) {
    if (p.chess960) return p.castle_rook[side][wing];
    return (side == WHITE ? 0 : 56) + (wing == KING_SIDE ? 7 : 0);
}

bool castle_right(const Position& p, int side, int wing) {
    int r = castle_rook_from(p, side, wing);
    if (r == NO_SQUARE) return false;
    return !(p.moved & (bit(castle_king_from(p, side)) | bit(r)));
}

// Is r the outermost rook of side on its wing of the king on k?
static bool outermost_rook(const Position& p, int side, int k, int r) {
    int step = r > k ? 1 : -1;
    for (int f = file_of(r) + step; f >= 0 && f <= 7; f += step)
        if (p.pieces[side][ROOK] & bit((r & 56) + f)) return false;
    return true;
}

void write_castling(const Position& p, char* out, CastlingForm form) {
    char* o = out;
    for (int side = WHITE; side <= BLACK; ++side) {
        const char* names = side == WHITE ? "KQ" : "kq";
        const char file_a = side == WHITE ? 'A' : 'a';
        for (int wing = KING_SIDE; wing <= QUEEN_SIDE; ++wing) {
            if (!castle_right(p, side, wing)) continue;
            int r = castle_rook_from(p, side, wing);
            bool letter =
                form == CASTLING_LETTERS && outermost_rook(p, side, castle_king_from(p, side), r);
            *o++ = letter ? names[wing] : char(file_a + file_of(r));
        }
    }
    if (o == out) *o++ = '-';
    *o = '\0';
}

} // namespace board
