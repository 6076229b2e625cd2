// Reading and writing positions as FEN text.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/attacks.h"
#include "board/keys.h"
#include "board/move.h"
#include "board/position.h"

namespace board {

const char fen_white[] = "-PNBRQK";
const char fen_black[] = "-pnbrqk";
const char dump_white[] = "-^NBRQK";
const char dump_black[] = "-vnbrqk";

static const char* const start_fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

static int type_of_letter(const char* letters, char c) {
    for (int t = PAWN; t <= KING; ++t)
        if (letters[t] == c) return t;
    return NONE;
}

static void read_ep(Position& p, const char* ep, int us);

// The half-move clock field: digits, 0 when missing or not a number.  A clock
// beyond any game's length stops at 9999.
static int read_clock(const char* q) {
    while (*q == ' ') ++q;
    int n = 0;
    for (; *q >= '0' && *q <= '9'; ++q) n = n < 9999 ? n * 10 + (*q - '0') : n;
    return n > 9999 ? 9999 : n;
}

// The castling letters from `from` up to `end` for the king on e1/e8 and the
// rooks in the corners.
static void read_castling_standard(Position& p, const char* from, const char* end) {
    for (const char* c = from; c < end; ++c) {
        switch (*c) {
        case 'K':
            p.moved &= ~(bit(4) | bit(7));
            break;
        case 'Q':
            p.moved &= ~(bit(0) | bit(4));
            break;
        case 'k':
            p.moved &= ~(bit(60) | bit(63));
            break;
        case 'q':
            p.moved &= ~(bit(56) | bit(60));
            break;
        default:
            break;
        }
    }

    // A right needs its king and rook at home: castling without the rook would
    // conjure one onto the square the king passes over.  A missing king takes
    // both rights of its side, so the record is the one "-" would give.
    static const int homes[6][3] = {{WHITE, KING, 4},  {WHITE, ROOK, 0},  {WHITE, ROOK, 7},
                                    {BLACK, KING, 60}, {BLACK, ROOK, 56}, {BLACK, ROOK, 63}};
    for (const auto& h : homes)
        if (!(p.pieces[h[0]][h[1]] & bit(h[2])))
            p.moved |= h[1] == KING ? bit(h[2]) | bit(h[2] - 4) | bit(h[2] + 3) : bit(h[2]);
}

// The castling field in any of its forms, for any start setup.  A right is
// kept only for a king on its first rank and a rook of its side on that rank:
// K/Q name the outermost rook of the wing, a file letter the rook on that
// file, on the wing the file lies on.  When every right kept is a standard
// one the record is a standard one; otherwise it holds the start squares.
static void read_castling_any(Position& p, const char* from, const char* end) {
    int rook[2][2] = {{NO_SQUARE, NO_SQUARE}, {NO_SQUARE, NO_SQUARE}};
    int king[2] = {NO_SQUARE, NO_SQUARE};
    for (int side = WHITE; side <= BLACK; ++side) {
        Bitboard first_rank = side == WHITE ? 0xFFull : 0xFFull << 56;
        if (p.pieces[side][KING] & first_rank)
            king[side] = bitscan(p.pieces[side][KING] & first_rank);
    }
    for (const char* c = from; c < end; ++c) {
        int side = (*c >= 'A' && *c <= 'Z') ? WHITE : BLACK;
        char letter = side == WHITE ? *c : char(*c - 'a' + 'A');
        int k = king[side];
        if (k == NO_SQUARE) continue;
        int base = k & 56;
        Bitboard rooks = p.pieces[side][ROOK] & (0xFFull << base);
        int wing = -1, r = NO_SQUARE;
        if (letter == 'K') {
            wing = KING_SIDE;
            for (int s = base + 7; s > k && r == NO_SQUARE; --s)
                if (rooks & bit(s)) r = s;
        } else if (letter == 'Q') {
            wing = QUEEN_SIDE;
            for (int s = base; s < k && r == NO_SQUARE; ++s)
                if (rooks & bit(s)) r = s;
        } else if (letter >= 'A' && letter <= 'H' && (rooks & bit(base + letter - 'A'))) {
            r = base + letter - 'A';
            wing = r > k ? KING_SIDE : r < k ? QUEEN_SIDE : -1;
        }
        if (wing >= 0 && r != NO_SQUARE) rook[side][wing] = r;
    }

    bool standard = true;
    for (int side = WHITE; side <= BLACK; ++side) {
        int base = side == WHITE ? 0 : 56;
        bool rights = rook[side][KING_SIDE] != NO_SQUARE || rook[side][QUEEN_SIDE] != NO_SQUARE;
        if (!rights) continue;
        if (king[side] != base + 4) standard = false;
        if (rook[side][KING_SIDE] != NO_SQUARE && rook[side][KING_SIDE] != base + 7)
            standard = false;
        if (rook[side][QUEEN_SIDE] != NO_SQUARE && rook[side][QUEEN_SIDE] != base) standard = false;
    }
    if (standard) {
        for (int side = WHITE; side <= BLACK; ++side)
            for (int wing = KING_SIDE; wing <= QUEEN_SIDE; ++wing)
                if (rook[side][wing] != NO_SQUARE)
                    p.moved &= ~(bit(king[side]) | bit(rook[side][wing]));
        return;
    }
    p.chess960 = 1;
    p.moved = ~0ull;
    for (int side = WHITE; side <= BLACK; ++side) {
        for (int wing = KING_SIDE; wing <= QUEEN_SIDE; ++wing) {
            if (rook[side][wing] == NO_SQUARE) continue;
            p.castle_rook[side][wing] = uint8_t(rook[side][wing]);
            p.castle_king[side] = uint8_t(king[side]);
            p.moved &= ~(bit(king[side]) | bit(rook[side][wing]));
        }
    }
}

const char* read_fen(Position& p, const char* fen, bool any_setup) {
    // A private copy of at most 254 characters: nothing below reads past its end.
    char text[255];
    strncpy(text, (fen && *fen) ? fen : start_fen, 254);
    text[254] = '\0';

    p.prev = nullptr;
    p.moved = 0xFF000000000000FFull;
    p.chess960 = 0;
    p.castle_king[WHITE] = p.castle_king[BLACK] = NO_SQUARE;
    for (auto& wings : p.castle_rook) wings[KING_SIDE] = wings[QUEEN_SIDE] = NO_SQUARE;
    p.unused = 0;
    p.ep = 0;
    p.last = 0;
    p.ctm = -1;
    p.halfmove = 0;
    for (int s = 0; s < 2; ++s)
        for (int t = 0; t < 7; ++t) p.pieces[s][t] = 0;

    // Board field, counter c in FEN order (0 = a8); squares counted past the
    // 64th place nothing.
    const char* q = text;
    int c = 0;
    for (; *q && *q != ' '; ++q) {
        char ch = *q;
        if (ch >= '0' && ch <= '9') {
            c += ch - '0';
        } else if (ch == '/') {
            c = (c + 7) & ~7;
        } else {
            int w = type_of_letter(fen_white, ch), b = type_of_letter(fen_black, ch);
            if (c < 64 && w) p.pieces[WHITE][w] |= bit(c ^ 56);
            if (c < 64 && b) p.pieces[BLACK][b] |= bit(c ^ 56);
            ++c;
        }
    }
    for (int s = 0; s < 2; ++s)
        for (int t = PAWN; t <= KING; ++t) p.pieces[s][0] |= p.pieces[s][t];
    fill_squares(p);

    // Side field, right after the space that ended the board.
    char side = *q ? q[1] : '\0';
    if (side == 'w')
        p.ctm = 0;
    else if (side == 'b')
        p.ctm = 1;
    else
        return "the side to move is neither w nor b";
    q += 2; // on the character after the side letter

    // Castling field, two characters after the side letter; a text that ends
    // before it grants no rights.
    const char* castling = q;
    if (*q) {
        castling = ++q;
        while (*q && *q != ' ') ++q;
    }
    if (any_setup)
        read_castling_any(p, castling, q);
    else
        read_castling_standard(p, castling, q);

    int us = p.ctm & 1;
    p.incheck = king_attacked(p, us) ? 1 : 0;
    p.key = full_key(p);
    p.pkey = pawn_key(p);

    // En-passant field.  A missing field, "-", a file outside a-h or a rank other
    // than the one the side that just moved double-steps to all mean none.  The
    // half-move clock follows it.
    while (*q == ' ') ++q;
    const char* ep_field = q;
    while (*q && *q != ' ') ++q;
    p.halfmove = read_clock(q);
    read_ep(p, ep_field, us);
    return nullptr;
}

// The en-passant field ep (its first two characters) for side us to move.
static void read_ep(Position& p, const char* ep, int us) {
    if (ep[0] < 'a' || ep[0] > 'h') return;
    int f = ep[0] - 'a';
    int from, to, target;
    if (ep[1] == '3' && us == BLACK) {
        from = f + 8, to = f + 24, target = f + 16;
    } else if (ep[1] == '6' && us == WHITE) {
        from = f + 48, to = f + 32, target = f + 40;
    } else {
        return;
    }
    p.last = make_code(from, to);
    // The square is kept only when a pawn of the side to move can take en passant,
    // the same test make move applies after a double step.  The double-stepped
    // pawn must also be there and the square it passed over empty, or an
    // en-passant capture would take a pawn that does not exist.
    bool capturer = (beside(bit(to)) & p.pieces[us][PAWN]) != 0;
    bool pawn_there = (p.pieces[us ^ 1][PAWN] & bit(to)) != 0;
    bool passed_empty = (occupied(p) & bit(target)) == 0;
    if (capturer && pawn_there && passed_empty) {
        p.ep = bit(target);
        p.key ^= ep_key(target);
    }
}

void write_fen(const Position& p, char* out) {
    char* o = out;
    for (int r = 7; r >= 0; --r) {
        int empty = 0;
        for (int f = 0; f < 8; ++f) {
            int s = r * 8 + f;
            char letter = 0;
            for (int t = PAWN; t <= KING && !letter; ++t) {
                if (p.pieces[WHITE][t] & bit(s))
                    letter = fen_white[t];
                else if (p.pieces[BLACK][t] & bit(s))
                    letter = fen_black[t];
            }
            if (!letter) {
                ++empty;
                continue;
            }
            if (empty) *o++ = char('0' + empty);
            empty = 0;
            *o++ = letter;
        }
        if (empty) *o++ = char('0' + empty);
        if (r) *o++ = '/';
    }
    sprintf(o, " %c - -", (p.ctm & 1) ? 'b' : 'w');
}

} // namespace board
