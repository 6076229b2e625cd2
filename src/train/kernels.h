// The dense loops of the forward and backward passes, over a slice of the
// hidden neurons: width floats of each feature's row, rows `stride` floats
// apart (the whole network: stride = width = HIDDEN; one thread's share of it:
// stride = width, its own copy).  Slices are whole units of 8 neurons.
//
// Every sum across neurons has one fixed order, whoever computes which part:
// each unit's share of the output is summed over its 8 neurons in a fixed
// tree, and the output is the units' shares summed in a fixed tree.  So a
// position's output is the same float on one thread or many, and on every
// instruction set.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "train/model.h"

namespace train::kernels {

// Neurons a slice is made of: one AVX2 register of floats.
constexpr int UNIT = 8;
constexpr int UNITS = HIDDEN / UNIT;
static_assert(HIDDEN % (8 * UNIT) == 0, "the output's sum adds the units eight at a time");
// Units of a row handled at a time, their sums kept in registers.
constexpr int BLOCK_UNITS = 8;

// A vector of 8 floats (GCC's and clang's vector extension): element by
// element the float arithmetic of a plain loop.  The row loops are written
// with it because the compiler, left to itself, vectorises them across the
// rows with gathers.
using Vec = float __attribute__((vector_size(UNIT * sizeof(float))));

[[gnu::always_inline]] inline Vec load(const float* p) {
    Vec v;
    memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void store(float* p, Vec v) {
    memcpy(p, &v, sizeof v);
}

inline float clamp01(float x) {
    return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x;
}

template <int U>
inline void accumulate_block(const float* rows, size_t stride, const uint16_t* features, int n,
                             const float* bias, float* acc) {
    Vec sum[U];
    for (int u = 0; u < U; ++u) sum[u] = Vec{};
    for (int i = 0; i < n; ++i) {
        const float* row = rows + size_t(features[i]) * stride;
        for (int u = 0; u < U; ++u) sum[u] += load(row + u * UNIT);
    }
    for (int u = 0; u < U; ++u) store(acc + u * UNIT, sum[u] + load(bias + u * UNIT));
}

template <int U>
inline void scatter_block(float* rows, size_t stride, const uint16_t* features, int n,
                          const float* d) {
    Vec block[U];
    for (int u = 0; u < U; ++u) block[u] = load(d + u * UNIT);
    for (int i = 0; i < n; ++i) {
        float* row = rows + size_t(features[i]) * stride;
        for (int u = 0; u < U; ++u) store(row + u * UNIT, load(row + u * UNIT) + block[u]);
    }
}

// Calls f.template operator()<U>(offset) for the blocks of a slice of width
// floats: BLOCK_UNITS units at a time, then the rest.
template <typename F> inline void for_blocks(int width, F&& f) {
    int j = 0;
    for (; j + BLOCK_UNITS * UNIT <= width; j += BLOCK_UNITS * UNIT)
        f.template operator()<BLOCK_UNITS>(j);
    switch ((width - j) / UNIT) {
    case 7:
        f.template operator()<7>(j);
        break;
    case 6:
        f.template operator()<6>(j);
        break;
    case 5:
        f.template operator()<5>(j);
        break;
    case 4:
        f.template operator()<4>(j);
        break;
    case 3:
        f.template operator()<3>(j);
        break;
    case 2:
        f.template operator()<2>(j);
        break;
    case 1:
        f.template operator()<1>(j);
        break;
    default:
        break;
    }
    static_assert(BLOCK_UNITS == 8);
}

// acc = the sum of the features' rows (in the order given), plus the bias:
// the order of PyTorch's EmbeddingBag sum followed by "+ ft_b".
inline void accumulate(const float* rows, size_t stride, int width, const uint16_t* features, int n,
                       const float* bias, float* acc) {
    for_blocks(width, [&]<int U>(int j) {
        accumulate_block<U>(rows + j, stride, features, n, bias + j, acc + j);
    });
}

// Adds d to the features' rows.
inline void scatter(float* rows, size_t stride, int width, const uint16_t* features, int n,
                    const float* d) {
    for_blocks(width,
               [&]<int U>(int j) { scatter_block<U>(rows + j, stride, features, n, d + j); });
}

// clamp(x, 0, 1) of each element.
[[gnu::always_inline]] inline Vec clamp01(Vec x) {
    const Vec zero = Vec{}, one = zero + 1.0f;
    x = x < zero ? zero : x;
    return x > one ? one : x;
}

// One unit's share of the output: the sum over its 8 neurons of
// clamp(acc_us)^2 * out_us + clamp(acc_them)^2 * out_them, in a fixed tree.
inline float unit_share(const float* acc_us, const float* acc_them, const float* out_us,
                        const float* out_them) {
    const Vec a = clamp01(load(acc_us)), b = clamp01(load(acc_them));
    const Vec lane = (a * a) * load(out_us) + (b * b) * load(out_them);
    const float l0 = lane[0] + lane[4], l1 = lane[1] + lane[5], l2 = lane[2] + lane[6],
                l3 = lane[3] + lane[7];
    return (l0 + l2) + (l1 + l3);
}

// The output y from the units' shares (UNITS of them) and the bias.
inline float output_from_shares(const float* share, float out_b) {
    float lane[8];
    for (int k = 0; k < 8; ++k) lane[k] = share[k];
    for (int u = 8; u < UNITS; u += 8)
        for (int k = 0; k < 8; ++k) lane[k] += share[u + k];
    const float l0 = lane[0] + lane[4], l1 = lane[1] + lane[5], l2 = lane[2] + lane[6],
                l3 = lane[3] + lane[7];
    return ((l0 + l2) + (l1 + l3)) + out_b;
}

// The backward pass of a slice of one perspective's half of the output
// layer, given dy (the loss's derivative by y): adds dy * clamp(acc)^2 to the
// output weights' gradient and leaves in d the derivative by the
// accumulator, dy * out * 2 clamp(acc) where 0 <= acc <= 1 (PyTorch's clamp
// passes the gradient at both ends), else 0.
inline void output_backward(int width, const float* __restrict acc, const float* __restrict out,
                            float dy, float* __restrict grad_out, float* __restrict d) {
    for (int j = 0; j < width; ++j) {
        const float a = clamp01(acc[j]);
        grad_out[j] += dy * (a * a);
        const float g = (dy * out[j]) * a;
        d[j] = acc[j] <= 1.0f ? g + g : 0.0f;
    }
}

} // namespace train::kernels
