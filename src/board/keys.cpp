// Zobrist keys.  The tables are drawn from MT19937 seeded with 1027 in a fixed
// order, so every run gets the same keys; the keys stored in the opening book
// depend on exactly this layout, order and castling term.
#include "board/keys.h"

namespace board {

uint64_t piece_keys[2][8][64];
uint64_t pawn_keys[2][8][64];

void mt_seed(Mt19937& g, uint32_t seed) {
    g.mt[0] = seed;
    for (int i = 1; i < 624; ++i)
        g.mt[i] = 1812433253u * (g.mt[i - 1] ^ (g.mt[i - 1] >> 30)) + uint32_t(i);
    // Marks the block as used up, so the first draw runs mt_twist before it returns a word.
    g.index = 624;
    g.seeded = 1;
}

static void mt_twist(Mt19937& g) {
    // Works in place and must run upward: from i = 227 on, the word 397 places ahead wraps round
    // to one already renewed in this pass.
    for (int i = 0; i < 624; ++i) {
        uint32_t y = (g.mt[i] & 0x80000000u) | (g.mt[(i + 1) % 624] & 0x7FFFFFFFu);
        g.mt[i] = g.mt[(i + 397) % 624] ^ (y >> 1) ^ ((y & 1) ? 0x9908B0DFu : 0u);
    }
    g.index = 0;
}

uint32_t mt_next(Mt19937& g) {
    if (!g.seeded) mt_seed(g, 5489);
    if (g.index >= 624) mt_twist(g);
    uint32_t y = g.mt[g.index++];
    // The tempering changes only the returned value; the stored state stays as the twist left it.
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

void init_keys() {
    Mt19937 g{};
    mt_seed(g, 1027);
    for (int side = 0; side < 2; ++side)
        for (int type = 0; type < 8; ++type)
            for (int sq = 0; sq < 64; ++sq) {
                // Four draws are made for every slot, even where r3 and r4 go unused, so the
                // position in the sequence never depends on the type. Separate declarators also
                // fix the order of the draws, which operands of one expression would not.
                uint64_t r1 = mt_next(g), r2 = mt_next(g), r3 = mt_next(g), r4 = mt_next(g);
                piece_keys[side][type][sq] = (r1 << 32) | r2;
                pawn_keys[side][type][sq] = (type == PAWN || type == KING) ? (r3 << 32) | r4 : 0;
            }
}

// moved is a parameter, so a caller can get the term for other disturbed squares than p.moved; the
// start squares still come from p. Without any right left the term is 0.
uint64_t castle_term_any(const Position& p, Bitboard moved) {
    uint64_t t = 0;
    for (int side = WHITE; side <= BLACK; ++side)
        for (int wing = KING_SIDE; wing <= QUEEN_SIDE; ++wing) {
            int r = p.castle_rook[side][wing];
            if (r != NO_SQUARE && !(moved & (bit(p.castle_king[side]) | bit(r))))
                t ^= piece_keys[side][NO_PIECE][r];
        }
    return t;
}

// Built from scratch, so side, castling data and p.ep must be set first. read_fen calls it while
// p.ep is 0 and adds the en-passant key later.
uint64_t full_key(const Position& p) {
    uint64_t k = side_key(p.ctm & 1);
    for (int side = 0; side < 2; ++side)
        for (int type = PAWN; type <= KING; ++type)
            for (Bitboard b = p.pieces[side][type]; b;) k ^= piece_keys[side][type][pop_lowest(b)];
    k ^= castle_key(p, p.moved);
    if (p.ep) k ^= ep_key(bitscan(p.ep));
    return k;
}

// Leaves out side to move, castling and en passant: positions with the same pawns and kings share
// this key.
uint64_t pawn_key(const Position& p) {
    uint64_t k = 0;
    for (int side = 0; side < 2; ++side) {
        for (Bitboard b = p.pieces[side][PAWN]; b;) k ^= pawn_keys[side][PAWN][pop_lowest(b)];
        for (Bitboard b = p.pieces[side][KING]; b;) k ^= pawn_keys[side][KING][pop_lowest(b)];
    }
    return k;
}

} // namespace board
