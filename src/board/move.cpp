// Move text and make move.  Making a move copies the record and updates the
// copy; the keys and the evaluation sums are kept incrementally.
#include "board/move.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/keys.h"
#include "board/psq.h"
#include "core/log.h"

namespace board {

const int phase_weight[8] = {0, 0, 0, 1, 2, 6, 0, 0};

// Piece type a promotion type turns the pawn into: queen, knight, rook, bishop.
static const int promo_piece[8] = {0, 0, 0, 0, QUEEN, KNIGHT, ROOK, BISHOP};

void move_to_text(Move m, char* out, bool king_takes_rook) {
    if (m == 0) {
        strcpy(out, "null");
        return;
    }
    int from = move_from(m), to = move_to(m), type = move_type(m);
    if (king_takes_rook && type == MT_CASTLE) to = to > from ? from + 3 : from - 4;
    out[0] = char('a' + file_of(from));
    out[1] = char('1' + rank_of(from));
    out[2] = char('a' + file_of(to));
    out[3] = char('1' + rank_of(to));
    out[4] = type >= MT_PROMO_Q ? "qnrb"[type - MT_PROMO_Q] : '\0';
    out[5] = '\0';
}

static void gen_assert_failed(const char* condition) {
    fprintf(stderr, "gen: assertion failed: %s\n", condition);
    abort();
}

// Castling in a record for any start setup: the move is the king on k taking
// its own rook on r.  The king ends on g or c and the rook beside it on f or d;
// either may already stand there, or on the other's destination, so both
// leave their squares before either lands.
static void castle_any_setup(Position& next, int side, int k, int r) {
    const int base = k & 56;
    const int king_to = base + (r > k ? 6 : 2), rook_to = base + (r > k ? 5 : 3);
    next.mover = KING;
    next.key ^= piece_keys[side][KING][k] ^ piece_keys[side][KING][king_to];
    next.pkey ^= pawn_keys[side][KING][k] ^ pawn_keys[side][KING][king_to];
    next.psq = ps_sub(ps_add(next.psq, pst[side][KING][king_to]), pst[side][KING][k]);
    next.key ^= piece_keys[side][ROOK][r] ^ piece_keys[side][ROOK][rook_to];
    next.psq = ps_sub(ps_add(next.psq, pst[side][ROOK][rook_to]), pst[side][ROOK][r]);
    next.pieces[side][KING] ^= bit(k) ^ bit(king_to);
    next.pieces[side][ROOK] ^= bit(r) ^ bit(rook_to);
    next.pieces[side][0] =
        (next.pieces[side][0] & ~(bit(k) | bit(r))) | bit(king_to) | bit(rook_to);
    next.squares[k] = next.squares[r] = NONE;
    next.squares[king_to] = KING;
    next.squares[rook_to] = ROOK;
    next.key ^= castle_term_any(next, next.moved);
    next.moved |= bit(k) | bit(r) | bit(king_to) | bit(rook_to);
    next.key ^= castle_term_any(next, next.moved);
}

int make_move(const Position& p, Position& next, Move m) {
    const int side = p.ctm & 1, opp = side ^ 1;
    const int from = move_from(m), to = move_to(m), type = move_type(m);

    next = p;
    next.halfmove = p.halfmove + 1;
    next.mover = 0;
    next.prev = &p;
    next.last = m;
    if (next.ep) {
        next.key ^= ep_key(bitscan(next.ep));
        next.ep = 0;
    }
    next.key ^= side_key(side) ^ side_key(opp);
    if (m == 0) {
        next.ctm += 1;
        next.incheck = 0;
        return 1;
    }

    int t = piece_on(p, side, from);
    if (t == NONE) {
        char text[8];
        move_to_text(m, text);
        core::log_write("\n ILLEGAL MOVE IN SEARCH\n  move in question: %s", text);
        dump_position(p);
        // Nothing moves: next is left as the copy with the turn passed, as after a
        // null move but with `last` naming the refused move.  Its keys still match
        // its pieces, so a caller that goes on does not meet a corrupt record.
        next.ctm += 1;
        return 1;
    }

    if (type == MT_CASTLE && p.chess960) {
        castle_any_setup(next, side, from, to);
        next.ctm += 1;
        return 1;
    }

    const Bitboard fromto = bit(from) | bit(to);
    next.mover = t;
    if (t == PAWN) next.halfmove = 0;
    next.key ^= piece_keys[side][t][from] ^ piece_keys[side][t][to];
    next.pkey ^= pawn_keys[side][t][from] ^ pawn_keys[side][t][to];
    next.psq = ps_sub(ps_add(next.psq, pst[side][t][to]), pst[side][t][from]);
    next.pieces[side][t] ^= fromto;
    next.pieces[side][0] ^= fromto;
    next.squares[from] = NONE;
    next.squares[to] = uint8_t(t);
    if (p.chess960) {
        // Every square but the kings' and castling rooks' start squares counts
        // as disturbed from the set-up on, so the term changes only when the
        // move touches one of those for the first time.
        if (fromto & ~next.moved)
            next.key ^= castle_term_any(p, next.moved) ^ castle_term_any(p, next.moved | fromto);
        next.moved |= fromto;
    } else {
        next.key ^= castle_term(next.moved);
        next.moved |= fromto;
        if (type == MT_CASTLE) {
            int rook_from = file_of(to) == 6 ? to + 1 : to - 2;
            int rook_to = (from + to) / 2;
            Bitboard rook = bit(rook_from) | bit(rook_to);
            next.key ^= piece_keys[side][ROOK][rook_to] ^ piece_keys[side][ROOK][rook_from];
            next.psq =
                ps_sub(ps_add(next.psq, pst[side][ROOK][rook_to]), pst[side][ROOK][rook_from]);
            next.pieces[side][ROOK] ^= rook;
            next.pieces[side][0] ^= rook;
            next.squares[rook_from] = NONE;
            next.squares[rook_to] = ROOK;
            next.moved |= rook;
            next.key ^= castle_term(next.moved);
            next.ctm += 1;
            return 1;
        }
        next.key ^= castle_term(next.moved);
    }

    if (type >= MT_PROMO_Q) {
        int pp = promo_piece[type];
        next.key ^= piece_keys[side][PAWN][to];
        next.pkey ^= pawn_keys[side][PAWN][to];
        next.psq = ps_sub(next.psq, pst[side][PAWN][to]);
        next.pieces[side][PAWN] &= ~bit(to);
        next.pieces[side][pp] |= bit(to);
        next.squares[to] = uint8_t(pp);
        next.key ^= piece_keys[side][pp][to];
        next.psq = ps_add(next.psq, pst[side][pp][to]);
        next.phase += phase_weight[pp];
    } else if (type == MT_EP) {
        int victim = (from & 56) | (to & 7);
        next.key ^= piece_keys[opp][PAWN][victim];
        next.pkey ^= pawn_keys[opp][PAWN][victim];
        next.pieces[opp][PAWN] &= ~bit(victim);
        next.pieces[opp][0] &= ~bit(victim);
        next.squares[victim] = NONE;
        next.psq = ps_sub(next.psq, pst[opp][PAWN][victim]);
        next.ctm += 1;
        return 1;
    } else if (type == MT_DOUBLE) {
        if (beside(bit(to)) & p.pieces[opp][PAWN]) {
            int target = (from + to) / 2;
            next.ep = bit(target);
            next.key ^= ep_key(target);
        }
        next.ctm += 1;
        return 1;
    }

    if (p.pieces[opp][0] & bit(to)) {
        int v = piece_on(p, opp, to);
        if (v == NONE) gen_assert_failed("ty != 7");
        if (v == KING) core::log_write("ERROR: king capture here\n");
        next.key ^= piece_keys[opp][v][to];
        next.pkey ^= pawn_keys[opp][v][to];
        next.psq = ps_sub(next.psq, pst[opp][v][to]);
        next.phase -= phase_weight[v];
        next.halfmove = 0;
        next.pieces[opp][v] &= ~bit(to);
        next.pieces[opp][0] &= ~bit(to);
    }
    next.ctm += 1;
    return 1;
}

void pv_to_text(const Move* line, char* out, bool king_takes_rook) {
    out[0] = '\0';
    char* o = out;
    for (int i = 0; i < 64 && line[i]; ++i) {
        move_to_text(line[i], o, king_takes_rook);
        o += strlen(o);
        *o++ = ' ';
        *o = '\0';
    }
}

} // namespace board
