// Static exchange evaluation: what a capture on one square wins when both sides
// keep recapturing there with their cheapest piece, each free to stop.  Works on
// attacker sets only; the bounds in best[] end the exchange as soon as neither
// side can improve on what it already has.
#include "gen/see.h"

#include "board/general/tables.h"
#include "board/move.h"

namespace gen {

using namespace board;

namespace {

// Values by piece type; index 0 (no piece) and 7 are worth nothing.
constexpr int see_start[8] = {0, 1, 3, 3, 5, 9, 999, 0};
constexpr int threat_start[8] = {0, 2, 6, 6, 9, 17, 999, 0};
// A queen that has captured is priced a little higher than one that starts.
constexpr int capturer_value[8] = {0, 1, 3, 3, 5, 10, 999, 0};

// Every piece of side x that could capture on s, sliders behind other pieces
// included: they become usable once the pieces in front have captured.
Bitboard attackers_of(const Position& p, int x, int s) {
    const Bitboard* pc = p.pieces[x];
    return (pc[PAWN] & pawn_attacks(x ^ 1, bit(s))) | (pc[KNIGHT] & knight_mask[s]) |
           (pc[BISHOP] & bishop_lines[s]) | (pc[ROOK] & rook_lines[s]) |
           (pc[QUEEN] & queen_lines[s]) | (pc[KING] & king_mask[s]);
}

// Square of the next capturer of side y, or -1.  Only the lowest slider of a kind
// is looked at; when its path is blocked the next kind is tried.
int next_capturer(const Position& p, int y, Bitboard att, Bitboard occ, int s, int& type) {
    const Bitboard* pc = p.pieces[y];
    for (int t = PAWN; t <= KING; ++t) {
        Bitboard c = att & pc[t];
        if (!c) continue;
        int q = bitscan(c);
        if (t >= BISHOP && t <= QUEEN && (between[q][s] & occ)) continue;
        type = t;
        return q;
    }
    return -1;
}

// With sign_only the caller asks only whether the exchange loses: taking a piece
// worth at least the capturer cannot (after the first recapture the capturing
// side can stop at victim minus capturer), and is answered 0 at once.  Most
// captures the search sorts are of this kind.
int exchange(const Position& p, int from, int to, int side, const int* start, bool sign_only) {
    const int S = side, T = side ^ 1;
    int victim = from == to ? 0 : piece_on(p, T, to);
    int mover = piece_on(p, S, from);
    if (sign_only && start[victim] >= start[mover]) return 0;
    int gain = start[victim];
    int on = start[mover];

    Bitboard att[2];
    att[S] = attackers_of(p, S, to) & ~bit(from);
    att[T] = attackers_of(p, T, to) & ~bit(to);
    Bitboard occ = occupied(p) & ~bit(from) & ~bit(to);

    int best[2] = {-9999, -9999};
    int X = S;
    for (;;) {
        int Y = X ^ 1;
        int t = -gain;
        if (t >= best[Y]) {
            if (gain <= best[X]) {
                best[Y] = -best[X];
                break;
            }
            best[Y] = t;
        }
        int type = 0;
        int q = next_capturer(p, Y, att[Y], occ, to, type);
        if (q < 0) {
            if (gain >= best[X]) best[X] = t > best[Y] ? gain : -best[Y];
            break;
        }
        gain = t + on;
        on = capturer_value[type];
        att[Y] &= ~bit(q);
        occ &= ~bit(q);
        X = Y;
    }
    return best[S];
}

} // namespace

int see(const Position& p, Move move, int flip) {
    return exchange(p, move_from(move), move_to(move), (p.ctm & 1) ^ flip, see_start, false);
}

int see_threat(const Position& p, Move move, int flip) {
    return exchange(p, move_from(move), move_to(move), (p.ctm & 1) ^ flip, threat_start, false);
}

int see_floor(const Position& p, Move move) {
    const int side = p.ctm & 1, from = move_from(move), to = move_to(move);
    const int victim = from == to ? 0 : piece_on(p, side ^ 1, to);
    return see_start[victim] - see_start[piece_on(p, side, from)];
}

bool see_loses(const Position& p, Move move) {
    return exchange(p, move_from(move), move_to(move), p.ctm & 1, see_start, true) < 0;
}

} // namespace gen
