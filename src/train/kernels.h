// The dense loops of one position's forward and backward pass, over the H
// neurons of a perspective (H, the width, a template parameter, so that every
// loop's length is known to the compiler).  The row loops are written with a
// vector type (GCC's and clang's vector extension: element by element the
// float arithmetic of a plain loop) because the compiler, left to itself,
// vectorises them across the rows with gathers; the others are plain loops.
// Sums across a vector (the output's dot products) are kept in 16 partial sums
// added in a fixed order, so every instruction set gives the same floats.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/vector_width.h"
#include "train/model.h"

namespace train::kernels {

// Floats of a vector: one register of the target (16 with AVX-512, 8 with
// AVX, 4 with SSE); a vector wider than the registers is split through the
// stack.  Each lane sums its rows in the same order whatever the width, so
// the width changes no float.
constexpr int VEC = core::FLOAT_VECTOR_BYTES / int(sizeof(float));
// Floats of a row handled at a time, their sums kept in eight registers or
// fewer.
constexpr int BLOCK = VEC >= 8 ? 64 : 32;
constexpr int VECS = BLOCK / VEC;
static_assert(eval::NET_NARROW % BLOCK == 0 && eval::NET_WIDE % BLOCK == 0,
              "the row loops take the neurons a block at a time");
// The output's dot products keep this many partial sums, whatever the
// target, so that every build adds them in one order.
constexpr int PARTS = 16;

using Vec = float __attribute__((vector_size(VEC * sizeof(float))));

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

// Where the feature layer's bias starts in the weight vector of width H.
template <int H> constexpr size_t ft_b_at() {
    return size_t(INPUTS) * H;
}

// acc = the sum of the features' rows (in the order given), plus the bias:
// the order of PyTorch's EmbeddingBag sum followed by "+ ft_b".
template <int H>
inline void accumulate(const float* w, const uint16_t* features, int n, float* acc) {
    for (int jb = 0; jb < H; jb += BLOCK) {
        Vec sum[VECS];
        for (int v = 0; v < VECS; ++v) sum[v] = Vec{};
        for (int i = 0; i < n; ++i) {
            const float* row = w + size_t(features[i]) * H + size_t(jb);
            for (int v = 0; v < VECS; ++v) sum[v] += load(row + v * VEC);
        }
        for (int v = 0; v < VECS; ++v)
            store(acc + jb + v * VEC, sum[v] + load(w + ft_b_at<H>() + size_t(jb + v * VEC)));
    }
}

// The sum over the neurons of clamp(acc, 0, 1)^2 * out.
template <int H> inline float screlu_dot(const float* __restrict acc, const float* __restrict out) {
    float part[PARTS] = {};
    for (int j = 0; j < H; j += PARTS)
        for (int k = 0; k < PARTS; ++k) {
            const float a = clamp01(acc[j + k]);
            part[k] += (a * a) * out[j + k];
        }
    for (int width = PARTS / 2; width > 0; width /= 2)
        for (int k = 0; k < width; ++k) part[k] += part[k + width];
    return part[0];
}

// The output y from both perspectives' accumulators, with one bucket's
// 2 * H output weights (the side to move's half first) and its bias.
template <int H>
inline float output(const float* out_w, float out_b, const float* acc_us, const float* acc_them) {
    return screlu_dot<H>(acc_us, out_w) + screlu_dot<H>(acc_them, out_w + H) + out_b;
}

// The backward pass of one perspective's half of the output layer, given dy
// (the loss's derivative by y): adds dy * clamp(acc)^2 to the output weights'
// gradient and leaves in d the derivative by the accumulator,
// dy * out * 2 clamp(acc) where 0 <= acc <= 1 (PyTorch's clamp passes the
// gradient at both ends), else 0.
template <int H>
inline void output_backward(const float* __restrict acc, const float* __restrict out, float dy,
                            float* __restrict grad_out, float* __restrict d) {
    for (int j = 0; j < H; ++j) {
        const float a = clamp01(acc[j]);
        grad_out[j] += dy * (a * a);
        const float g = (dy * out[j]) * a;
        d[j] = acc[j] <= 1.0f ? g + g : 0.0f;
    }
}

// Adds d to the features' rows of the gradient.
template <int H> inline void scatter(float* grad, const uint16_t* features, int n, const float* d) {
    for (int jb = 0; jb < H; jb += BLOCK) {
        Vec block[VECS];
        for (int v = 0; v < VECS; ++v) block[v] = load(d + jb + v * VEC);
        for (int i = 0; i < n; ++i) {
            float* row = grad + size_t(features[i]) * H + size_t(jb);
            for (int v = 0; v < VECS; ++v) store(row + v * VEC, load(row + v * VEC) + block[v]);
        }
    }
}

} // namespace train::kernels
