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

template <int H> void add_row(int16_t* acc, const int16_t* w) {
    for (int j = 0; j < H; j += LANES) store(acc + j, load(acc + j) + load(w + j));
}
template <int H> void sub_row(int16_t* acc, const int16_t* w) {
    for (int j = 0; j < H; j += LANES) store(acc + j, load(acc + j) - load(w + j));
}
template <int H> const int16_t* row(const Network& net, int feature) {
    return net.ft_w + size_t(feature) * H;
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

// An entry's copy: its tag and the 2 * H values the width uses, not the
// whole record, which has room for the widest network.
template <int H> void copy_entry(AccumulatorEntry& to, const AccumulatorEntry& from) {
    memcpy(to.acc.v, from.acc.v, 2 * H * sizeof(int16_t));
    memcpy(to.pieces, from.pieces, sizeof to.pieces);
    to.valid = from.valid;
}

// Perspective persp's half of acc from scratch (its mirroring: flip).
template <int H>
void refresh_perspective(const Network& net, const board::Position& p, int persp, int flip,
                         int16_t* acc) {
    memcpy(acc, net.ft_b, H * sizeof(int16_t));
    for (int c = 0; c < 2; ++c)
        for (int t = 1; t <= 6; ++t)
            for (Bitboard b = p.pieces[c][t]; b;)
                add_row<H>(acc, row<H>(net, net_feature(persp, c, t, board::pop_lowest(b) ^ flip)));
}

// Brings e from the pieces it was tagged with to those of p.  Mirrored, a
// perspective whose king crossed between files d and e sees every square
// anew: that half is rebuilt and only the other one updated.
template <int H, bool M>
void update(const Network& net, AccumulatorEntry& e, const board::Position& p) {
    int flip[2] = {0, 0};
    bool crossed[2] = {false, false};
    if constexpr (M)
        for (int persp = 0; persp < 2; ++persp) {
            flip[persp] = net_mirror(p.pieces[persp][board::KING]);
            crossed[persp] = flip[persp] != net_mirror(e.pieces[persp][board::KING - 1]);
            if (crossed[persp])
                refresh_perspective<H>(net, p, persp, flip[persp], e.acc.v + persp * H);
        }
    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < 6; ++t) {
            const Bitboard before = e.pieces[c][t], after = p.pieces[c][t + 1];
            for (Bitboard b = after & ~before; b;) {
                const int s = board::pop_lowest(b);
                for (int persp = 0; persp < 2; ++persp)
                    if (!crossed[persp])
                        add_row<H>(e.acc.v + persp * H,
                                   row<H>(net, net_feature(persp, c, t + 1, s ^ flip[persp])));
            }
            for (Bitboard b = before & ~after; b;) {
                const int s = board::pop_lowest(b);
                for (int persp = 0; persp < 2; ++persp)
                    if (!crossed[persp])
                        sub_row<H>(e.acc.v + persp * H,
                                   row<H>(net, net_feature(persp, c, t + 1, s ^ flip[persp])));
            }
        }
    tag(e, p);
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
    if (best != &here) copy_entry<H>(here, *best);
    update<H, M>(net, here, p);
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
