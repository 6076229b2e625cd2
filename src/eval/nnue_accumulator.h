// The network's first layer for one position: one accumulator per
// perspective, kept per search thread on a stack indexed by ply and brought
// up to date from a nearby ply's entry by the features that differ.
#pragma once
#include <cstdint>

#include "board/position.h"
#include "eval/nnue_network.h"

namespace eval {

// The input of colour c's piece of type t (1..6) on square s, seen from
// perspective persp: black sees the board mirrored top to bottom and its own
// pieces as "ours".
inline int net_feature(int persp, int c, int t, int s) {
    return (c == persp ? 0 : 384) + (t - 1) * 64 + (persp == 0 ? s : s ^ 56);
}

// A mirrored network sees a perspective's board mirrored left to right (each
// square s of its features as s ^ 7) while that perspective's own king is on
// files a-d, so that it sees its king on files e-h only; the start
// position's kings (e1, e8) are not mirrored.  The value to xor the squares
// with, 7 or 0, from the set of the perspective's king.
constexpr board::Bitboard NET_MIRROR_FILES = 0x0F0F0F0F0F0F0F0Full; // files a-d
inline int net_mirror(board::Bitboard own_king) {
    return own_king & NET_MIRROR_FILES ? 7 : 0;
}

// Perspective persp's hidden values of a network of width H start at
// v[persp * H]: a 256-wide network uses the first half, laid out as it
// always was.
struct Accumulator {
    alignas(64) int16_t v[2 * NET_MAX_HIDDEN]; // [perspective: white, black][neuron]
};

inline int16_t* perspective(Accumulator& a, int persp, int hidden) {
    return a.v + persp * hidden;
}
inline const int16_t* perspective(const Accumulator& a, int persp, int hidden) {
    return a.v + persp * hidden;
}

// An accumulator with the piece sets it was computed for: the sets are the
// tag, so an entry is used only for the very position it describes and is a
// valid starting point for any other.
struct AccumulatorEntry {
    Accumulator acc;
    board::Bitboard pieces[2][6]; // [colour][type - 1]
    bool valid;
};

// More entries than the search has plies, so that a line's ancestors stay on
// the stack while their descendants are evaluated.  A deeper line wraps round;
// it costs refreshes, never a wrong accumulator.  Every entry has room for the
// widest network; a change of network empties the stack (evaluate.h's epoch),
// so its entries are all of the width in force.
constexpr int ACC_STACK_SIZE = 128;
// How many plies above a position the lookup tries as a starting point.
constexpr int ACC_LOOKBACK = 4;
// A start this cheap (rows added or removed, both perspectives: a capture's
// three pieces) is taken from the parent's ply without looking further.
constexpr int ACC_PARENT_ENOUGH = 6;

struct AccumulatorStack {
    AccumulatorEntry entries[ACC_STACK_SIZE];
};

void clear_accumulators(AccumulatorStack& s);
// The accumulators of p from scratch.
void refresh_accumulator(const Network& net, const board::Position& p, Accumulator& out);
// The accumulators of p under net, from the stack entry of p's ply when it
// holds p, else updated from the cheapest entry of the plies just above (or
// refreshed when none is cheaper); the result is left in p's ply's entry.
// With a mirrored network, a perspective whose king crossed between files d
// and e since the start entry is rebuilt from scratch, the other updated.
const Accumulator& accumulator_for(const Network& net, const board::Position& p,
                                   AccumulatorStack& s);

// The same for a network of width H (net.hidden == H) and mirroring M
// (net.mirrored == M), with every loop's length and the feature rule known
// to the compiler: the evaluation picks the kind once and stays on one of
// these, so that a plain network's path has no test of mirroring.
template <int H, bool M>
void refresh_accumulator(const Network& net, const board::Position& p, Accumulator& out);
template <int H, bool M>
const Accumulator& accumulator_for(const Network& net, const board::Position& p,
                                   AccumulatorStack& s);

extern template void refresh_accumulator<NET_NARROW, false>(const Network&, const board::Position&,
                                                            Accumulator&);
extern template void refresh_accumulator<NET_WIDE, false>(const Network&, const board::Position&,
                                                          Accumulator&);
extern template void refresh_accumulator<NET_NARROW, true>(const Network&, const board::Position&,
                                                           Accumulator&);
extern template void refresh_accumulator<NET_WIDE, true>(const Network&, const board::Position&,
                                                         Accumulator&);
extern template const Accumulator&
accumulator_for<NET_NARROW, false>(const Network&, const board::Position&, AccumulatorStack&);
extern template const Accumulator&
accumulator_for<NET_WIDE, false>(const Network&, const board::Position&, AccumulatorStack&);
extern template const Accumulator&
accumulator_for<NET_NARROW, true>(const Network&, const board::Position&, AccumulatorStack&);
extern template const Accumulator&
accumulator_for<NET_WIDE, true>(const Network&, const board::Position&, AccumulatorStack&);

} // namespace eval
