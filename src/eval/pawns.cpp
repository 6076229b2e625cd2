// Pawn structure, king shelter and the walled-in king.  Everything here depends
// only on the pawns and the two kings, so results are kept in ETable under the
// pawn-and-king key and most calls are a single lookup.
#include "eval/pawns.h"

#include <cstring>

#include "board/general/tables.h"
#include "eval/fill.h"

namespace eval {

using board::Bitboard;
using board::BLACK;
using board::KING;
using board::PAWN;
using board::WHITE;

void etable_clear(PawnTable& t) {
    for (ETableEntry& e : t.entries) {
        e.key_lo = 0;
        e.key_hi = 0;
    }
}

namespace {

int king_distance(int a, int b) {
    int df = (a & 7) - (b & 7), dr = (a >> 3) - (b >> 3);
    if (df < 0) df = -df;
    if (dr < 0) dr = -dr;
    int d = df > dr ? df : dr;
    // A pawn standing on its last rank (only from a hand-made FEN) has its stop
    // square off the board, one rank further than any real square.
    return d > 7 ? 7 : d;
}

int relative_rank(int side, int s) {
    return side == WHITE ? s >> 3 : 7 - (s >> 3);
}

Bitboard neighbour_files(Bitboard files) {
    return ((files << 1) & board::NOT_A_FILE) | ((files >> 1) & board::NOT_H_FILE);
}

// Adds one side's structure terms to acc[c] (and the king-distance terms of its
// passed pawns to acc[e]); fills that side's list of advanced passed pawns.
void side_structure(const board::Position& p, int c, PackedScore acc[2], uint8_t* list) {
    int e = c ^ 1;
    Bitboard own = p.pieces[c][PAWN], enemy = p.pieces[e][PAWN];
    Bitboard own_files = fill_north(fill_south(own));
    Bitboard enemy_files = fill_north(fill_south(enemy));
    Bitboard neighbours = neighbour_files(own_files);
    Bitboard attacks = board::pawn_attacks(c, own);
    Bitboard enemy_attacks = board::pawn_attacks(e, enemy);
    Bitboard reach = fill_forward(c, attacks);
    Bitboard enemy_reach = fill_forward(e, enemy_attacks);
    Bitboard beside = board::beside(own);
    // Squares with no enemy pawn on or in front of them and no own pawn in front of them.
    Bitboard clear_ahead =
        ~(fill_backward(c, enemy) | fill_backward(c, board::pawn_forward(e, own)));

    int own_count = board::popcount(own);
    int file_count = board::popcount(own_files & board::rank_mask[0]);
    acc[c] = ps_add(acc[c], pdoubled_tab[own_count - file_count]);
    acc[c] = ps_add(acc[c], predundant_tab[board::popcount(attacks)]);

    Bitboard isolated = own & ~neighbours;
    acc[c] = ps_add(acc[c], isoh_tab[board::popcount(isolated & enemy_files)]);
    acc[c] = ps_add(acc[c], isoo_tab[board::popcount(isolated & ~enemy_files)]);

    acc[c] = ps_add(acc[c], duofended_tab[board::popcount(own & (beside | attacks))]);

    // A backward pawn has neighbours that cannot come up to protect it; its stop
    // squares are distinct, so they can be counted as one set.
    Bitboard backward = own & neighbours & ~reach & ~beside & ~attacks;
    Bitboard stops = board::pawn_forward(c, backward);
    acc[c] = ps_add(acc[c], pbkwd_tab[board::popcount(stops & ((own | enemy) | enemy_attacks))]);
    acc[c] = ps_add(acc[c], blockedopen_tab[board::popcount(stops & enemy_attacks & clear_ahead)]);

    Bitboard passed = own & clear_ahead & ~enemy_reach;
    int ksq = board::bitscan(p.pieces[c][KING]);
    int eksq = board::bitscan(p.pieces[e][KING]);
    int listed = 0;
    for (Bitboard b = passed; b;) {
        int s = board::pop_lowest(b);
        int t = c == WHITE ? s + 8 : s - 8;
        if (relative_rank(c, s) >= 4) list[listed++] = uint8_t(s);
        acc[c] = ps_add(acc[c], ps_add(passed_tab[c][s], king_pp_dist[king_distance(ksq, t)]));
        acc[e] = ps_add(acc[e], king_pp_dist[king_distance(eksq, t)]);
    }

    for (Bitboard b = own & clear_ahead & (beside | attacks) & ~passed; b;) {
        int s = board::pop_lowest(b);
        Bitboard front = board::pawn_forward(c, board::bit(s));
        Bitboard span = fill_forward(c, neighbour_files(front));
        if (board::popcount(span & enemy) < 2) acc[c] = ps_add(acc[c], candidate_tab[c][s]);
    }
}

void king_terms(const board::Position& p, int c, PackedScore acc[2]) {
    int e = c ^ 1;
    Bitboard own = p.pieces[c][PAWN];
    int ksq = board::bitscan(p.pieces[c][KING]);
    int eksq = board::bitscan(p.pieces[e][KING]);

    for (Bitboard b = own & board::band[ksq]; b;) {
        int s = board::pop_lowest(b);
        PackedScore v = shelter_tab[relative_rank(c, s)];
        acc[c] = ps_add(acc[c], v);
        if ((s & 7) == (ksq & 7)) acc[c] = ps_add(acc[c], v);
    }
    for (Bitboard b = own & board::band[eksq]; b;) {
        int s = board::pop_lowest(b);
        acc[c] = ps_add(acc[c], storm_tab[relative_rank(c, s)]);
    }

    Bitboard k = p.pieces[c][KING];
    if (k & board::rel_rank[c][0]) {
        Bitboard front = board::pawn_forward(c, k) | board::pawn_attacks(c, k);
        if ((front & ~own) == 0) acc[c] = ps_add(acc[c], params[P_LUFTP]);
    }
}

} // namespace

PackedScore eval_pawns(const board::Position& p, PawnTable& t, ETableEntry*& entry) {
    ++t.probes;
    ETableEntry& e = t.entries[p.pkey & (ETABLE_SIZE - 1)];
    entry = &e;
    uint32_t lo = uint32_t(p.pkey), hi = uint32_t(p.pkey >> 32);
    if (e.key_lo == lo && e.key_hi == hi) {
        ++t.hits;
        return e.score;
    }

    e.key_lo = lo;
    e.key_hi = hi;
    memset(e.passed_white, 0, sizeof e.passed_white);
    memset(e.passed_black, 0, sizeof e.passed_black);

    PackedScore acc[2] = {islands_tab[file_set(p.pieces[WHITE][PAWN])],
                          islands_tab[file_set(p.pieces[BLACK][PAWN])]};
    side_structure(p, WHITE, acc, e.passed_white);
    side_structure(p, BLACK, acc, e.passed_black);
    king_terms(p, WHITE, acc);
    king_terms(p, BLACK, acc);

    e.score = ps_sub(acc[WHITE], acc[BLACK]);
    return e.score;
}

} // namespace eval
