// Move codes, their text form and make move.
#pragma once
#include <cstdint>

#include "board/position.h"

namespace board {

// Move code: to in bits 0-5, from in bits 6-11, type in bits 12-14.
enum MoveType {
    MT_NORMAL = 0,
    MT_DOUBLE = 1,
    MT_EP = 2,
    MT_CASTLE = 3,
    MT_PROMO_Q = 4,
    MT_PROMO_N = 5,
    MT_PROMO_R = 6,
    MT_PROMO_B = 7
};

constexpr int move_to(Move m) {
    return m & 63;
}
constexpr int move_from(Move m) {
    return (m >> 6) & 63;
}
constexpr int move_type(Move m) {
    return (m >> 12) & 7;
}
constexpr Move make_code(int from, int to, int type = 0) {
    return (type << 12) | (from << 6) | to;
}

// Material phase weight by piece type: bishop 1, rook 2, queen 6.
extern const int phase_weight[8];

// Coordinate text ("e2e4", "e7e8q"); 0 is "null".  At most 5 characters.
// A castling move of a standard record is written as the king's step (e1g1),
// or, with king_takes_rook, as the king taking its rook (e1h1), the form of
// front ends that play from any start setup.  Castling moves of a record for
// any start setup are coded as the king taking its rook and so written that
// way whatever the flag, which must stay false for them.
void move_to_text(Move m, char* out, bool king_takes_rook = false);
// Writes the position after m (0 = null move) into next; always returns 1.
int make_move(const Position& p, Position& next, Move m);
// Writes the moves of a zero-terminated line (at most 64), each followed by a
// blank; an empty line gives an empty text.
void pv_to_text(const Move* line, char* out, bool king_takes_rook = false);

// line = m followed by the moves of tail (up to its 0), at most 63 moves in all,
// always terminated: the form every principal variation is kept in.
inline void set_line(Move* line, Move m, const Move* tail) {
    line[0] = m;
    int i = 0;
    for (; i < 62 && tail[i]; i++) line[i + 1] = tail[i];
    line[i + 1] = 0;
}

// line = a copy of the zero-terminated line src (at most 63 moves).
inline void copy_line(Move* line, const Move* src) {
    set_line(line, src[0], src[0] ? src + 1 : src);
}

} // namespace board
