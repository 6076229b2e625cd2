// The static evaluation: piece terms on top of the incremental piece-square sum
// and the pawn table, blended by phase, scaled in drawish endings and cached.
#include "eval/evaluate.h"

#include "board/general/tables.h"
#include "board/move.h"
#include "eval/endgame.h"
#include "eval/fill.h"
#include "eval/nnue_output.h"
#include "eval/params.h"
#include "eval/pawns.h"
#include "gen/see.h"

namespace eval {

using board::BISHOP;
using board::Bitboard;
using board::BLACK;
using board::KING;
using board::KNIGHT;
using board::PAWN;
using board::QUEEN;
using board::ROOK;
using board::WHITE;

namespace {

struct SideTotals {
    PackedScore acc;
    int signature;
};

// Mobility, king attack, rook files, piece-pawn relations, the pairs and the
// advance of passed pawns, for side c.
SideTotals piece_terms(const board::Position& p, int c, const uint8_t* passed_list) {
    int e = c ^ 1;
    Bitboard occ = board::occupied(p);
    Bitboard own_pawns = p.pieces[c][PAWN];
    Bitboard enemy_pawns = p.pieces[e][PAWN];
    Bitboard enemy_pawn_attacks = board::pawn_attacks(e, enemy_pawns);
    Bitboard enemy_pieces = p.pieces[e][0] & ~enemy_pawns;
    Bitboard safe = (~enemy_pawn_attacks | enemy_pieces) & ~own_pawns;
    Bitboard zone = board::king_mask[board::bitscan(p.pieces[e][KING])];
    int pawns = board::popcount(own_pawns);

    PackedScore acc = 0;
    int signature = 0, weight = 0;

    // A listed pawn may stand on the last rank only in a hand-made position;
    // with no square in front of it the pawn counts as stuck.
    for (int i = 0; i < 8 && passed_list[i]; ++i) {
        int s = passed_list[i];
        int stop = c == WHITE ? s + 8 : s - 8;
        bool free = stop >= 0 && stop < 64 && !(occ & board::bit(stop)) &&
                    gen::see(p, board::make_code(s, stop), 0) >= 0;
        acc = ps_add(acc, free ? passed_free_tab[c][s] : passed_stuck_tab[c][s]);
    }

    for (Bitboard b = p.pieces[c][KNIGHT]; b;) {
        int s = board::pop_lowest(b);
        Bitboard a = board::knight_mask[s];
        acc = ps_add(acc, knight_mob[board::popcount(a & safe)]);
        if (a & zone) weight += 9;
        acc = ps_add(acc, nwp_tab[pawns]);
        signature += 24;
    }

    for (Bitboard b = p.pieces[c][BISHOP]; b;) {
        int s = board::pop_lowest(b);
        Bitboard a = board::bishop_attacks(s, occ);
        acc = ps_add(acc, bishop_mob[board::popcount(a & safe)]);
        if (a & zone) weight += 4;
        Bitboard colour = (board::square_colour[0] & board::bit(s)) ? board::square_colour[0]
                                                                    : board::square_colour[1];
        int same = board::popcount(own_pawns & colour);
        int diff = (pawns - same) - same;
        acc = ps_add(acc, diff >= 0 ? bwp_tab[diff] : bwp_neg_tab[-diff]);
        signature += 28;
    }

    int rooks = 0;
    for (Bitboard b = p.pieces[c][ROOK]; b;) {
        int s = board::pop_lowest(b);
        acc = ps_add(acc, rwp_tab[pawns]);
        Bitboard file = board::file_mask[s];
        if (!(file & own_pawns))
            acc = ps_add(acc, (file & enemy_pawns) ? params[P_RHALF] : params[P_ROPEN]);
        Bitboard a = board::rook_attacks(s, occ);
        acc = ps_add(acc, rook_mob[board::popcount(a & safe)]);
        if (a & zone) weight += 6;
        ++rooks;
        signature += 40;
    }

    bool queen = false;
    for (Bitboard b = p.pieces[c][QUEEN]; b;) {
        int s = board::pop_lowest(b);
        Bitboard r = board::rook_attacks(s, occ), d = board::bishop_attacks(s, occ);
        acc = ps_add(acc, queen_mob[board::popcount(r & safe) + board::popcount(d & safe)]);
        if ((r | d) & zone) weight += 5;
        signature += 72;
        queen = true;
    }

    if (rooks >= 2) acc = ps_add(acc, params[P_RPAIR]);
    if (rooks >= 1 && queen) acc = ps_add(acc, params[P_QPAIR]);
    acc = ps_add(acc, king_attack[weight > 95 ? 95 : weight]);
    return {acc, signature};
}

// Pawn threats, outposts, blocked pawns, minors behind pawns and the bishop pair.
void board_terms(const board::Position& p, PackedScore acc[2]) {
    Bitboard occ = board::occupied(p);
    Bitboard wp = p.pieces[WHITE][PAWN], bp = p.pieces[BLACK][PAWN];
    Bitboard w_att = board::pawn_attacks(WHITE, wp), b_att = board::pawn_attacks(BLACK, bp);

    acc[WHITE] = ps_add(acc[WHITE], pthreat_tab[board::popcount(w_att & p.pieces[BLACK][0])]);
    acc[BLACK] = ps_add(acc[BLACK], pthreat_tab[board::popcount(b_att & p.pieces[WHITE][0])]);

    Bitboard w_out = p.pieces[WHITE][KNIGHT] | p.pieces[WHITE][BISHOP] | p.pieces[WHITE][ROOK];
    Bitboard b_out = p.pieces[BLACK][KNIGHT] | p.pieces[BLACK][BISHOP] | p.pieces[BLACK][ROOK];
    acc[WHITE] = ps_add(acc[WHITE], outpost_tab[board::popcount(w_out & ~fill_south(b_att))]);
    acc[BLACK] = ps_add(acc[BLACK], outpost_tab[board::popcount(b_out & ~fill_north(w_att))]);

    acc[WHITE] = ps_add(acc[WHITE], pmob_tab[board::popcount(bp & (occ << 8))]);
    acc[BLACK] = ps_add(acc[BLACK], pmob_tab[board::popcount(wp & (occ >> 8))]);

    Bitboard w_minor = p.pieces[WHITE][KNIGHT] | p.pieces[WHITE][BISHOP];
    Bitboard b_minor = p.pieces[BLACK][KNIGHT] | p.pieces[BLACK][BISHOP];
    acc[WHITE] = ps_add(acc[WHITE], minorbehind_tab[board::popcount(w_minor & (wp >> 8))]);
    acc[BLACK] = ps_add(acc[BLACK], minorbehind_tab[board::popcount(b_minor & (bp << 8))]);

    if (board::popcount(p.pieces[WHITE][BISHOP]) >= 2)
        acc[WHITE] = ps_add(acc[WHITE], params[P_BPAIR]);
    if (board::popcount(p.pieces[BLACK][BISHOP]) >= 2)
        acc[BLACK] = ps_add(acc[BLACK], params[P_BPAIR]);
}

} // namespace

namespace {

uint32_t current_epoch = 0;

// The network's scores are cached under other keys than the 43-weight
// evaluation's, so that the two could never meet in one slot.
constexpr uint64_t NETWORK_KEY_SALT = 0x9E3779B97F4A7C15ull;

// The network's centipawns for p's side to move, the network being H wide
// and mirrored or not (M): the kind is chosen once per evaluation, by the
// caller.
template <int H, bool M> int network_output(const board::Position& p, AccumulatorStack& stack) {
    const Accumulator& acc = accumulator_for<H, M>(network, p, stack);
    const int us = board::side_to_move(p);
    const int bucket = output_bucket(board::popcount(board::occupied(p)), network.buckets);
    return output_cp(network, bucket,
                     output_sum<H>(network, bucket, acc.v + us * H, acc.v + (us ^ 1) * H));
}

// The same for the network in force, whatever its kind.
int network_output(const board::Position& p, AccumulatorStack& stack) {
    if (network.mirrored)
        return network.hidden == NET_WIDE ? network_output<NET_WIDE, true>(p, stack)
                                          : network_output<NET_NARROW, true>(p, stack);
    return network.hidden == NET_WIDE ? network_output<NET_WIDE, false>(p, stack)
                                      : network_output<NET_NARROW, false>(p, stack);
}

} // namespace

void clear_caches(EvalCaches& c) {
    for (EvalCacheEntry& e : c.scores) e = EvalCacheEntry{};
    etable_clear(c.pawns);
    clear_accumulators(c.accumulators);
    c.epoch = current_epoch;
}

void use_network(EvalCaches& c, bool on) {
    if (c.network == on) return;
    clear_caches(c);
    c.network = on;
}

void evaluator_changed() {
    ++current_epoch;
}

int network_evaluate(const board::Position& p, EvalCaches& caches) {
    if (caches.epoch != current_epoch) clear_caches(caches);
    const uint64_t key = p.key ^ NETWORK_KEY_SALT;
    EvalCacheEntry& slot = caches.scores[key & (EVAL_CACHE_SIZE - 1)];
    const uint32_t lo = uint32_t(key), hi = uint32_t(key >> 32);
    if (slot.key_lo == lo && slot.key_hi == hi) return slot.score;

    int cp = network_output(p, caches.accumulators);
    if (cp > NETWORK_SCORE_LIMIT) cp = NETWORK_SCORE_LIMIT;
    if (cp < -NETWORK_SCORE_LIMIT) cp = -NETWORK_SCORE_LIMIT;

    slot.key_lo = lo;
    slot.key_hi = hi;
    slot.score = cp;
    return cp;
}

int evaluate(const board::Position& p, EvalCaches& caches) {
    // The endgame knowledge below (the bitbase, the drawish scaling) belongs
    // to the 43-weight evaluation; the network's score stands as it is.
    if (caches.network) return network_evaluate(p, caches);
    if (caches.epoch != current_epoch) clear_caches(caches);
    EvalCacheEntry& slot = caches.scores[p.key & (EVAL_CACHE_SIZE - 1)];
    uint32_t lo = uint32_t(p.key), hi = uint32_t(p.key >> 32);
    if (slot.key_lo == lo && slot.key_hi == hi) return slot.score;

    ETableEntry* entry = nullptr;
    PackedScore pawn_score = eval_pawns(p, caches.pawns, entry);
    int wp = board::popcount(p.pieces[WHITE][PAWN]);
    int bp = board::popcount(p.pieces[BLACK][PAWN]);
    int stm = board::side_to_move(p);

    if (p.phase == 0 && !(p.pieces[WHITE][KNIGHT] | p.pieces[BLACK][KNIGHT]) && wp + bp == 1) {
        int v = kpk_score(p);
        return stm == WHITE ? v : -v;
    }

    SideTotals w = piece_terms(p, WHITE, entry->passed_white);
    SideTotals b = piece_terms(p, BLACK, entry->passed_black);
    PackedScore acc[2] = {w.acc, b.acc};
    board_terms(p, acc);

    PackedScore total = ps_add(ps_add(pawn_score, ps_sub(acc[WHITE], acc[BLACK])), p.psq);
    int ph = p.phase < 24 ? p.phase : 24;
    int64_t blend = int64_t(mg_of(total)) * ph + int64_t(eg_of(total)) * (24 - ph);
    // Only absurd personality weights come near this; the bound keeps the scaling
    // below (at most x1.3) inside an int.
    const int64_t bound = int64_t(1) << 30;
    if (blend > bound) blend = bound;
    if (blend < -bound) blend = -bound;
    int v = scale_endgame(p, int(blend), w.signature, b.signature);

    // Rounded to the nearest whole unit symmetrically about zero, in double
    // precision: an exact half (v an odd multiple of 12) rounds away from zero.
    int mag = int((v < 0 ? -double(v) : double(v)) * (1.0 / 24.0) + 0.5);
    int d = v < 0 ? -mag : mag;

    int y = stm == WHITE ? d + tempo_tab[ph] : tempo_tab[ph] - d;
    int r = y >= 0 ? (y + 5) / 10 : -((5 - y) / 10);
    // The search reads scores beyond 31799 as mates and its root window ends at
    // 32001; a static score must stay well inside both, whatever the weights.
    if (r > EVAL_LIMIT) r = EVAL_LIMIT;
    if (r < -EVAL_LIMIT) r = -EVAL_LIMIT;

    slot.key_lo = lo;
    slot.key_hi = hi;
    slot.score = r;
    return r;
}

} // namespace eval
