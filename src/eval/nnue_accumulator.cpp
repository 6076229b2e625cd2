// The first layer, kept incrementally.  A position's accumulators are found
// by comparing piece sets, never by decoding a move: for each colour and type
// the squares a piece came to are added and the squares it left removed,
// which covers castling (any setup), en passant, promotions and null moves
// alike.  The lookup tries the position's own ply first, then the plies just
// above it, where its parent and grandparents were evaluated (or their
// siblings, which are as good a start when few pieces differ).  A mirrored
// network's mirroring of each perspective follows from the kings of the
// piece sets too, so a start is found the same way.
#include "eval/nnue_accumulator.h"

#include <cstring>

#include "board/general/bitboard.h"
#include "core/vector_width.h"

namespace eval {

using board::Bitboard;

namespace {

// A row's values one register at a time (32 with AVX-512, 16 with AVX2, 8
// with SSE), as a vector type (GCC's and clang's vector extension), so that
// the row loops are vector loops in every build: a profile-guided build
// trains on the built-in network's width and would leave the other width's
// loops, which its profile calls cold, to run a value at a time.  The width
// follows the target: a vector wider than its registers is split through
// the stack, which made the AVX2 build's updates cost twice the AVX-512
// build's.  Unsigned lanes wrap as the format's 16-bit sums do.
using Lanes = uint16_t __attribute__((vector_size(core::INT_VECTOR_BYTES)));
constexpr int LANES = int(sizeof(Lanes) / sizeof(uint16_t));
static_assert(NET_NARROW % LANES == 0 && NET_WIDE % LANES == 0);

[[gnu::always_inline]] inline Lanes load(const int16_t* p) {
    Lanes v;
    memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void store(int16_t* p, Lanes v) {
    memcpy(p, &v, sizeof v);
}

template <int H> const int16_t* row(const Network& net, int feature) {
    return net.ft_w + size_t(feature) * H;
}

// Which of the twelve piece sets (bit colour * 8 + type - 1) differ between e
// and p, one comparison each and no branch: a start differs in two or three
// sets, so the update visits those only.  (The lookup's own comparisons stay
// as they are: the mask there cost more than it saved.)
unsigned differing_sets(const AccumulatorEntry& e, const board::Position& p) {
    unsigned mask = 0;
    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < 6; ++t)
            mask |= unsigned(e.pieces[c][t] != p.pieces[c][t + 1]) << (c * 8 + t);
    return mask;
}

bool same_pieces(const AccumulatorEntry& e, const board::Position& p) {
    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < 6; ++t)
            if (e.pieces[c][t] != p.pieces[c][t + 1]) return false;
    return true;
}

int changes(const AccumulatorEntry& e, const board::Position& p) {
    int n = 0;
    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < 6; ++t) n += board::popcount(e.pieces[c][t] ^ p.pieces[c][t + 1]);
    return n;
}

void tag(AccumulatorEntry& e, const board::Position& p) {
    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < 6; ++t) e.pieces[c][t] = p.pieces[c][t + 1];
    e.valid = true;
}

// The most rows one pass applies: a refresh adds a row for each piece, at
// most one a square, and a start is taken only when it costs less than that.
constexpr int MAX_ROWS = 64;

// How many registers of a half the fused update holds at once: the whole
// 256-wide half with AVX-512, half of it with AVX2, so that the values stay
// in registers while every row is applied.
constexpr int BLOCK_VECTORS = 8;

// dst = src + the rows of add - the rows of sub, a block of registers at a
// time: each value of the half is read and written once, however many rows
// there are (src may be dst).
template <int H>
void apply_rows(int16_t* dst, const int16_t* src, const int16_t* const* add, int n_add,
                const int16_t* const* sub, int n_sub) {
    constexpr int VECTORS = H / LANES;
    constexpr int BLOCK = VECTORS < BLOCK_VECTORS ? VECTORS : BLOCK_VECTORS;
    static_assert(VECTORS % BLOCK == 0);
    for (int base = 0; base < H; base += BLOCK * LANES) {
        Lanes v[BLOCK];
        for (int k = 0; k < BLOCK; ++k) v[k] = load(src + base + k * LANES);
        for (int i = 0; i < n_add; ++i)
            for (int k = 0; k < BLOCK; ++k) v[k] += load(add[i] + base + k * LANES);
        for (int i = 0; i < n_sub; ++i)
            for (int k = 0; k < BLOCK; ++k) v[k] -= load(sub[i] + base + k * LANES);
        for (int k = 0; k < BLOCK; ++k) store(dst + base + k * LANES, v[k]);
    }
}

// Perspective persp's half of acc from scratch (its mirroring: flip): the
// biases and a row for every piece, applied in one pass.
template <int H>
void refresh_perspective(const Network& net, const board::Position& p, int persp, int flip,
                         int16_t* acc) {
    const int16_t* rows[MAX_ROWS];
    int n = 0;
    for (int c = 0; c < 2; ++c)
        for (int t = 1; t <= 6; ++t)
            for (Bitboard b = p.pieces[c][t]; b && n < MAX_ROWS; ++n)
                rows[n] = row<H>(net, net_feature(persp, c, t, board::pop_lowest(b) ^ flip));
    apply_rows<H>(acc, net.ft_b, rows, n, nullptr, 0);
}

// to = from brought to the pieces of p (from may be to).  Mirrored, a
// perspective whose king crossed between files d and e since from sees
// every square anew: that half is rebuilt and only the other one updated.
template <int H, bool M>
void update(const Network& net, const AccumulatorEntry& from, AccumulatorEntry& to,
            const board::Position& p) {
    int flip[2] = {0, 0};
    bool crossed[2] = {false, false};
    if constexpr (M)
        for (int persp = 0; persp < 2; ++persp) {
            flip[persp] = net_mirror(p.pieces[persp][board::KING]);
            crossed[persp] = flip[persp] != net_mirror(from.pieces[persp][board::KING - 1]);
        }
    const int16_t* add[2][MAX_ROWS];
    const int16_t* sub[2][MAX_ROWS];
    int n_add = 0, n_sub = 0;
    for (unsigned mask = differing_sets(from, p); mask; mask &= mask - 1) {
        const int i = __builtin_ctz(mask), c = i >> 3, t = i & 7;
        const Bitboard before = from.pieces[c][t], after = p.pieces[c][t + 1];
        for (Bitboard b = after & ~before; b && n_add < MAX_ROWS; ++n_add) {
            const int s = board::pop_lowest(b);
            for (int persp = 0; persp < 2; ++persp)
                add[persp][n_add] = row<H>(net, net_feature(persp, c, t + 1, s ^ flip[persp]));
        }
        for (Bitboard b = before & ~after; b && n_sub < MAX_ROWS; ++n_sub) {
            const int s = board::pop_lowest(b);
            for (int persp = 0; persp < 2; ++persp)
                sub[persp][n_sub] = row<H>(net, net_feature(persp, c, t + 1, s ^ flip[persp]));
        }
    }
    for (int persp = 0; persp < 2; ++persp) {
        int16_t* half = to.acc.v + persp * H;
        if (crossed[persp])
            refresh_perspective<H>(net, p, persp, flip[persp], half);
        else
            apply_rows<H>(half, from.acc.v + persp * H, add[persp], n_add, sub[persp], n_sub);
    }
    tag(to, p);
}

// What bringing e to p costs in rows added or removed, both perspectives
// together: each piece that differs counts once for each, and a mirrored
// perspective whose king crossed counts every piece of p instead.
template <bool M> int start_cost(const AccumulatorEntry& e, const board::Position& p) {
    const int n = changes(e, p);
    if constexpr (!M) return 2 * n;
    int cost = 0;
    for (int persp = 0; persp < 2; ++persp)
        cost +=
            net_mirror(p.pieces[persp][board::KING]) == net_mirror(e.pieces[persp][board::KING - 1])
                ? n
                : board::popcount(board::occupied(p));
    return cost;
}

} // namespace

void clear_accumulators(AccumulatorStack& s) {
    for (AccumulatorEntry& e : s.entries) e.valid = false;
}

template <int H, bool M>
void refresh_accumulator(const Network& net, const board::Position& p, Accumulator& out) {
    for (int persp = 0; persp < 2; ++persp)
        refresh_perspective<H>(net, p, persp, M ? net_mirror(p.pieces[persp][board::KING]) : 0,
                               out.v + persp * H);
}

template <int H, bool M>
const Accumulator& accumulator_for(const Network& net, const board::Position& p,
                                   AccumulatorStack& s) {
    AccumulatorEntry& here = s.entries[p.ctm & (ACC_STACK_SIZE - 1)];
    if (here.valid && same_pieces(here, p)) return here.acc;

    // The cheapest start: this ply's entry (a sibling's) or one of the plies
    // above.  A refresh adds every piece to both perspectives, so a start
    // must cost less.  The ply above nearly always holds the parent, one move
    // away: when it is no further than a capture, no other entry can be much
    // cheaper, and it is taken without weighing the rest (the values do not
    // depend on the start, only the work does).
    const AccumulatorEntry* best = nullptr;
    int best_cost = 2 * board::popcount(board::occupied(p));
    const AccumulatorEntry& parent = s.entries[(p.ctm - 1) & (ACC_STACK_SIZE - 1)];
    if (parent.valid) {
        const int cost = start_cost<M>(parent, p);
        if (cost < best_cost) {
            best = &parent;
            best_cost = cost;
        }
    }
    if (best_cost > ACC_PARENT_ENOUGH)
        for (int k = 0; k <= ACC_LOOKBACK; ++k) {
            if (k == 1) continue;
            const AccumulatorEntry& e = s.entries[(p.ctm - k) & (ACC_STACK_SIZE - 1)];
            if (!e.valid) continue;
            const int cost = start_cost<M>(e, p);
            if (cost < best_cost) {
                best = &e;
                best_cost = cost;
            }
        }
    if (best == nullptr) {
        refresh_accumulator<H, M>(net, p, here.acc);
        tag(here, p);
        return here.acc;
    }
    update<H, M>(net, *best, here, p);
    return here.acc;
}

template void refresh_accumulator<NET_NARROW, false>(const Network&, const board::Position&,
                                                     Accumulator&);
template void refresh_accumulator<NET_WIDE, false>(const Network&, const board::Position&,
                                                   Accumulator&);
template void refresh_accumulator<NET_NARROW, true>(const Network&, const board::Position&,
                                                    Accumulator&);
template void refresh_accumulator<NET_WIDE, true>(const Network&, const board::Position&,
                                                  Accumulator&);
template const Accumulator&
accumulator_for<NET_NARROW, false>(const Network&, const board::Position&, AccumulatorStack&);
template const Accumulator& accumulator_for<NET_WIDE, false>(const Network&, const board::Position&,
                                                             AccumulatorStack&);
template const Accumulator&
accumulator_for<NET_NARROW, true>(const Network&, const board::Position&, AccumulatorStack&);
template const Accumulator& accumulator_for<NET_WIDE, true>(const Network&, const board::Position&,
                                                            AccumulatorStack&);

void refresh_accumulator(const Network& net, const board::Position& p, Accumulator& out) {
    if (net.mirrored) {
        if (net.hidden == NET_WIDE)
            refresh_accumulator<NET_WIDE, true>(net, p, out);
        else
            refresh_accumulator<NET_NARROW, true>(net, p, out);
    } else if (net.hidden == NET_WIDE) {
        refresh_accumulator<NET_WIDE, false>(net, p, out);
    } else {
        refresh_accumulator<NET_NARROW, false>(net, p, out);
    }
}

const Accumulator& accumulator_for(const Network& net, const board::Position& p,
                                   AccumulatorStack& s) {
    if (net.mirrored)
        return net.hidden == NET_WIDE ? accumulator_for<NET_WIDE, true>(net, p, s)
                                      : accumulator_for<NET_NARROW, true>(net, p, s);
    return net.hidden == NET_WIDE ? accumulator_for<NET_WIDE, false>(net, p, s)
                                  : accumulator_for<NET_NARROW, false>(net, p, s);
}

} // namespace eval
