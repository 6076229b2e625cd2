// The network's output layer: the squared clipped activations of both
// perspectives weighed by one output bucket's weights and summed, then scaled
// to centipawns.
#pragma once
#include <cstdint>

#include "eval/nnue_network.h"

namespace eval {

// With w = output_weights(net, bucket): sum over j of v(us[j])^2 * w[j] plus
// the same over them with the second half of w, where v clamps to 0..QA;
// 32-bit wrap-around sum (exact for every 16-bit weight: the networks' own
// weights, at most 127 in steps of 1/64, gave the same sums when the product
// v * w was taken in 16 bits).  us and
// them hold net.hidden values each.  The dispatching function takes the
// vector path the build's instruction set has (AVX2) and gives exactly the
// integers of the plain one.
int32_t output_sum(const Network& net, int bucket, const int16_t* us, const int16_t* them);
int32_t output_sum_plain(const Network& net, int bucket, const int16_t* us, const int16_t* them);
// output_sum for a network of width H (net.hidden == H).
template <int H>
int32_t output_sum(const Network& net, int bucket, const int16_t* us, const int16_t* them);

extern template int32_t output_sum<NET_NARROW>(const Network&, int, const int16_t*, const int16_t*);
extern template int32_t output_sum<NET_WIDE>(const Network&, int, const int16_t*, const int16_t*);

// The sum in centipawns for the side to move: (sum / QA + out_b[bucket]) *
// SCALE / (QA * net.qb).
int output_cp(const Network& net, int bucket, int32_t sum);

} // namespace eval
