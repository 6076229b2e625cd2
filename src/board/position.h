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
    // Castling from any start setup.  With chess960 at 0 castling is the
    // standard one (king on e1/e8, rooks in the corners, read from `moved` alone)
    // and the three fields after it are not used.  With 1, a right of side and
    // wing is held while neither castle_king[side] nor castle_rook[side][wing]
    // is in `moved`; castling moves are then coded as the king taking its rook.
    uint8_t chess960;
    uint8_t castle_king[2];    // [side] the king's start square, NO_SQUARE without rights
    uint8_t castle_rook[2][2]; // [side][wing] the castling rooks' start squares, or NO_SQUARE
    uint8_t unused;            // keeps the record free of padding (records are compared bytewise)
    uint8_t squares[64];       // type of the piece on each square, either side's; NONE when empty
    const Position* prev;      // record this one was made from, null when set up from FEN
};

// Castling wings: toward the h-file (king to g, rook to f) and toward the a-file
// (king to c, rook to d).
enum CastleWing { KING_SIDE = 0, QUEEN_SIDE = 1 };
constexpr uint8_t NO_SQUARE = 0xFF;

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
//
// With any_setup false the castling field is read as KQkq for the king on
// e1/e8 and the rooks in the corners, and other letters are skipped.  With it
// true the field may also name rook files (HAha, and X-FEN's letter for a rook
// that is not the outermost one), K and Q take the outermost rook on their
// wing, and castling follows the rules for any start setup whenever a right
// names a king or rook off its standard square; otherwise the record is the
// one any_setup false gives.
const char* read_fen(Position& p, const char* fen, bool any_setup = false);
// Writes board, side and "- -" (at most 77 characters plus the terminator).
void write_fen(const Position& p, char* out);

// The castling field, "-" without rights.  CASTLING_LETTERS writes K/Q/k/q for
// the outermost rook of a wing and a file letter for any other (X-FEN, which
// is plain KQkq for a standard setup); CASTLING_FILES writes file letters
// alone (HAha).  At most 4 characters plus the terminator.
enum CastlingForm { CASTLING_LETTERS, CASTLING_FILES };
void write_castling(const Position& p, char* out, CastlingForm form);

// Whether side may still castle on wing, and the squares that castling starts from.
bool castle_right(const Position& p, int side, int wing);
int castle_king_from(const Position& p, int side);
int castle_rook_from(const Position& p, int side, int wing);
// The position dump, to the log file (nothing without one) or to standard output.
void dump_position(const Position& p);
void print_position(const Position& p);

// Piece type of side on square s (PAWN..KING); NONE if side has no piece there.
inline int piece_on(const Position& p, int side, int s) {
    return (p.pieces[side][0] & bit(s)) ? int(p.squares[s]) : int(NONE);
}

// Sets squares[] from the piece sets; whoever writes the sets other than by a
// move calls it.
inline void fill_squares(Position& p) {
    for (auto& square : p.squares) square = NONE;
    for (int side = 0; side < 2; ++side)
        for (int t = PAWN; t <= KING; ++t)
            for (Bitboard b = p.pieces[side][t]; b;) p.squares[pop_lowest(b)] = uint8_t(t);
}

} // namespace board
