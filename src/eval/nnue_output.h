// The network's output layer: the squared clipped activations of both
// perspectives weighed and summed, then scaled to centipawns.
#pragma once
#include <cstdint>

#include "eval/nnue_network.h"

namespace eval {

// sum over j of v(us[j]) * (v(us[j]) * out_w[j]) plus the same over them with
// the second half of out_w, where v clamps to 0..QA and each v * out_w is a
// 16-bit product; 32-bit wrap-around sum.  The dispatching function takes the
// vector path the build's instruction set has (AVX2) and gives exactly the
// integers of the plain one.
int32_t output_sum(const Network& net, const int16_t* us, const int16_t* them);
int32_t output_sum_plain(const Network& net, const int16_t* us, const int16_t* them);

// The sum in centipawns for the side to move: (sum / QA + out_b) * SCALE / (QA * QB).
int output_cp(const Network& net, int32_t sum);

} // namespace eval
