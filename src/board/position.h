// The position record: a fixed-size plain value, copied byte for byte.  Making a
// move writes a new record (there is no unmake); `prev` links back to the record
// the position was made from.
#pragma once
#include <cstdint>

#include "board/general/bitboard.h"

namespace board {

// Piece types.  Type 0 in a side's piece sets is the union of all its pieces;
// 7 marks a square on which no piece was found.
enum PieceType {
    NONE = 0,
    PAWN = 1,
    KNIGHT = 2,
    BISHOP = 3,
    ROOK = 4,
    QUEEN = 5,
    KING = 6,
    NO_PIECE = 7
};

using Move = int32_t;

struct Position {
    int32_t ctm;           // ply counter; bit 0 is the side to move
    int32_t incheck;       // king of the side to move attacked
    Bitboard pieces[2][7]; // [side][type], type 0 = all pieces of the side
    Bitboard moved;        // squares disturbed for castling purposes
    Bitboard ep;           // en-passant target square or empty
    uint64_t key;          // full hash key
    uint64_t pkey;         // pawn-and-king hash key
    uint64_t psq;          // packed piece-square and material sum (eval PackedScore)
    int32_t phase;         // material phase: bishop 1, rook 2, queen 6
    Move last;             // move that produced the record, 0 for null / set-up
    int32_t mover;         // piece type that made `last`, 0 after a null move
    int32_t halfmove;      // plies since the last capture or pawn move (the fifty-move clock)
    const Position* prev;  // record this one was made from, null when set up from FEN
};

inline int side_to_move(const Position& p) {
    return p.ctm & 1;
}
inline Bitboard occupied(const Position& p) {
    return p.pieces[WHITE][0] | p.pieces[BLACK][0];
}

// FEN letters and dump letters, indexed by piece type.
extern const char fen_white[];  // "-PNBRQK"
extern const char fen_black[];  // "-pnbrqk"
extern const char dump_white[]; // "-^NBRQK"
extern const char dump_black[]; // "-vnbrqk"

// Sets up p from a FEN text; "" is the standard start position.  Returns null,
// or what is wrong with the text when its side-to-move field is neither w nor b
// (p is then not a position).  A missing half-move field counts as 0.
const char* read_fen(Position& p, const char* fen);
// Writes board, side and "- -" (at most 77 characters plus the terminator).
void write_fen(const Position& p, char* out);
// The position dump, to the log file (nothing without one) or to standard output.
void dump_position(const Position& p);
void print_position(const Position& p);

// Piece type of side on square s (PAWN..KING), testing pawn first; NONE if empty.
inline int piece_on(const Position& p, int side, int s) {
    Bitboard b = bit(s);
    if (!(p.pieces[side][0] & b)) return NONE;
    for (int t = PAWN; t <= KING; ++t)
        if (p.pieces[side][t] & b) return t;
    return NONE;
}

} // namespace board
