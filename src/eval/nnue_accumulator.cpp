// The first layer, kept incrementally.  A position's accumulators are found
// by comparing piece sets, never by decoding a move: for each colour and type
// the squares a piece came to are added and the squares it left removed,
// which covers castling (any setup), en passant, promotions and null moves
// alike.  The lookup tries the position's own ply first, then the plies just
// above it, where its parent and grandparents were evaluated (or their
// siblings, which are as good a start when few pieces differ).
#include "eval/nnue_accumulator.h"

#include <cstring>

#include "board/general/bitboard.h"

namespace eval {

using board::Bitboard;

namespace {

// A row's values 32 at a time (one AVX-512 register, two AVX2 or four SSE
// ones), as a vector type (GCC's and clang's vector extension), so that the
// row loops are vector loops in every build: a profile-guided build trains
// on the built-in network's width and would leave the other width's loops,
// which its profile calls cold, to run a value at a time.  Unsigned lanes
// wrap as the format's 16-bit sums do.
using Lanes = uint16_t __attribute__((vector_size(64)));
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

// Brings e from the pieces it was tagged with to those of p.
template <int H> void update(const Network& net, AccumulatorEntry& e, const board::Position& p) {
    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < 6; ++t) {
            const Bitboard before = e.pieces[c][t], after = p.pieces[c][t + 1];
            for (Bitboard b = after & ~before; b;) {
                const int s = board::pop_lowest(b);
                for (int persp = 0; persp < 2; ++persp)
                    add_row<H>(e.acc.v + persp * H, row<H>(net, net_feature(persp, c, t + 1, s)));
            }
            for (Bitboard b = before & ~after; b;) {
                const int s = board::pop_lowest(b);
                for (int persp = 0; persp < 2; ++persp)
                    sub_row<H>(e.acc.v + persp * H, row<H>(net, net_feature(persp, c, t + 1, s)));
            }
        }
    tag(e, p);
}

} // namespace

void clear_accumulators(AccumulatorStack& s) {
    for (AccumulatorEntry& e : s.entries) e.valid = false;
}

template <int H>
void refresh_accumulator(const Network& net, const board::Position& p, Accumulator& out) {
    for (int persp = 0; persp < 2; ++persp) {
        int16_t* acc = out.v + persp * H;
        memcpy(acc, net.ft_b, H * sizeof(int16_t));
        for (int c = 0; c < 2; ++c)
            for (int t = 1; t <= 6; ++t)
                for (Bitboard b = p.pieces[c][t]; b;)
                    add_row<H>(acc, row<H>(net, net_feature(persp, c, t, board::pop_lowest(b))));
    }
}

template <int H>
const Accumulator& accumulator_for(const Network& net, const board::Position& p,
                                   AccumulatorStack& s) {
    AccumulatorEntry& here = s.entries[p.ctm & (ACC_STACK_SIZE - 1)];
    if (here.valid && same_pieces(here, p)) return here.acc;

    // The cheapest start: this ply's entry (a sibling's) or one of the plies
    // above.  A refresh adds every piece, so a start must change fewer.
    const AccumulatorEntry* best = nullptr;
    int best_changes = board::popcount(board::occupied(p));
    for (int k = 0; k <= ACC_LOOKBACK; ++k) {
        const AccumulatorEntry& e = s.entries[(p.ctm - k) & (ACC_STACK_SIZE - 1)];
        if (!e.valid) continue;
        const int n = changes(e, p);
        if (n < best_changes) {
            best = &e;
            best_changes = n;
        }
    }
    if (best == nullptr) {
        refresh_accumulator<H>(net, p, here.acc);
        tag(here, p);
        return here.acc;
    }
    if (best != &here) copy_entry<H>(here, *best);
    update<H>(net, here, p);
    return here.acc;
}

template void refresh_accumulator<NET_NARROW>(const Network&, const board::Position&, Accumulator&);
template void refresh_accumulator<NET_WIDE>(const Network&, const board::Position&, Accumulator&);
template const Accumulator& accumulator_for<NET_NARROW>(const Network&, const board::Position&,
                                                        AccumulatorStack&);
template const Accumulator& accumulator_for<NET_WIDE>(const Network&, const board::Position&,
                                                      AccumulatorStack&);

void refresh_accumulator(const Network& net, const board::Position& p, Accumulator& out) {
    if (net.hidden == NET_WIDE)
        refresh_accumulator<NET_WIDE>(net, p, out);
    else
        refresh_accumulator<NET_NARROW>(net, p, out);
}

const Accumulator& accumulator_for(const Network& net, const board::Position& p,
                                   AccumulatorStack& s) {
    return net.hidden == NET_WIDE ? accumulator_for<NET_WIDE>(net, p, s)
                                  : accumulator_for<NET_NARROW>(net, p, s);
}

} // namespace eval
