// Attack and check detection, and the pseudo-legality test of moves that did
// not come from a generator.
#include "board/attacks.h"

#include "board/general/tables.h"
#include "board/move.h"

namespace board {

Bitboard attacks_of(const Position& p, int side) {
    Bitboard own = p.pieces[side][0];
    Bitboard occ = occupied(p);
    Bitboard att = pawn_attacks(side, p.pieces[side][PAWN]);
    for (Bitboard b = p.pieces[side][KNIGHT]; b;) att |= knight_mask[pop_lowest(b)] & ~own;
    for (Bitboard b = p.pieces[side][BISHOP] | p.pieces[side][QUEEN]; b;)
        att |= bishop_attacks(pop_lowest(b), occ);
    for (Bitboard b = p.pieces[side][ROOK] | p.pieces[side][QUEEN]; b;)
        att |= rook_attacks(pop_lowest(b), occ);
    for (Bitboard b = p.pieces[side][KING]; b;) att |= king_mask[pop_lowest(b)] & ~own;
    return att;
}

bool king_attacked(const Position& p, int side) {
    // A side without a king (only in hand-made positions) is never in check.
    Bitboard king = p.pieces[side][KING];
    if (!king) return false;
    return (attacks_of(p, side ^ 1) & bit(bitscan(king))) != 0;
}

int in_check(const Position& p, int side) {
    Bitboard king = p.pieces[side][KING];
    if (!king) return 0;
    int k = bitscan(king);
    int them = side ^ 1;
    Bitboard occ = occupied(p);
    if (knight_mask[k] & p.pieces[them][KNIGHT]) return 1;
    // The enemy pawns that capture onto k stand where our own pawn on k would capture.
    if (pawn_attacks(side, bit(k)) & p.pieces[them][PAWN]) return 1;
    for (Bitboard b = bishop_lines[k] & (p.pieces[them][BISHOP] | p.pieces[them][QUEEN]); b;)
        if (!(between[k][pop_lowest(b)] & occ)) return 1;
    for (Bitboard b = rook_lines[k] & (p.pieces[them][ROOK] | p.pieces[them][QUEEN]); b;)
        if (!(between[k][pop_lowest(b)] & occ)) return 1;
    if (king_mask[k] & p.pieces[them][KING]) return 1;
    return 0;
}

} // namespace board
