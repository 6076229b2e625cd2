// numpy's SeedSequence, PCG64 and permutation, and PyTorch's randperm and
// uniform_, as the two libraries compute them (numpy 1.24 and PyTorch 1.13,
// Debian 12's; both have kept these streams stable across versions).
#include "train/reference_rng.h"

#include <cmath>
#include <vector>

namespace train {

namespace {

// numpy/random/bit_generator.pyx: SeedSequence's hash constants.
constexpr uint32_t INIT_A = 0x43b0d7e5u, MULT_A = 0x931e8875u;
constexpr uint32_t INIT_B = 0x8b51f9ddu, MULT_B = 0x58f38dedu;
constexpr uint32_t MIX_MULT_L = 0xca01f9ddu, MIX_MULT_R = 0x4973f715u;
constexpr int XSHIFT = 16;
constexpr int POOL_SIZE = 4;

uint32_t hashmix(uint32_t value, uint32_t& hash_const) {
    value ^= hash_const;
    hash_const *= MULT_A;
    value *= hash_const;
    value ^= value >> XSHIFT;
    return value;
}

uint32_t mix(uint32_t x, uint32_t y) {
    uint32_t r = MIX_MULT_L * x - MIX_MULT_R * y;
    r ^= r >> XSHIFT;
    return r;
}

// PCG64's 128-bit multiplier (PCG_DEFAULT_MULTIPLIER_128).
constexpr uint64_t MULT_HI = 2549297995355413924ull, MULT_LO = 4865540595714422341ull;

using u128 = unsigned __int128;

} // namespace

NumpyGenerator::NumpyGenerator(uint64_t seed) {
    // The seed as numpy coerces an integer: 32-bit words, least significant
    // first, at least one.
    std::vector<uint32_t> entropy;
    do {
        entropy.push_back(uint32_t(seed));
        seed >>= 32;
    } while (seed);
    uint32_t pool[POOL_SIZE];
    uint32_t hash_const = INIT_A;
    for (int i = 0; i < POOL_SIZE; ++i)
        pool[i] = hashmix(i < int(entropy.size()) ? entropy[size_t(i)] : 0, hash_const);
    for (int src = 0; src < POOL_SIZE; ++src)
        for (int dst = 0; dst < POOL_SIZE; ++dst)
            if (src != dst) pool[dst] = mix(pool[dst], hashmix(pool[src], hash_const));
    for (size_t src = POOL_SIZE; src < entropy.size(); ++src)
        for (int dst = 0; dst < POOL_SIZE; ++dst)
            pool[dst] = mix(pool[dst], hashmix(entropy[src], hash_const));

    // generate_state(4, uint64): eight 32-bit words, paired little-endian.
    uint32_t words[8];
    uint32_t hc = INIT_B;
    for (int i = 0; i < 8; ++i) {
        uint32_t v = pool[i % POOL_SIZE];
        v ^= hc;
        hc *= MULT_B;
        v *= hc;
        v ^= v >> XSHIFT;
        words[i] = v;
    }
    uint64_t val[4];
    for (int i = 0; i < 4; ++i) val[i] = uint64_t(words[2 * i]) | uint64_t(words[2 * i + 1]) << 32;

    // pcg64_set_seed: initstate = (val[0] << 64) | val[1], initseq = (val[2]
    // << 64) | val[3]; pcg_setseq_128_srandom_r.
    const u128 initstate = u128(val[0]) << 64 | val[1];
    const u128 initseq = u128(val[2]) << 64 | val[3];
    const u128 inc = initseq << 1 | 1;
    inc_hi_ = uint64_t(inc >> 64);
    inc_lo_ = uint64_t(inc);
    state_hi_ = state_lo_ = 0;
    step();
    u128 s = (u128(state_hi_) << 64 | state_lo_) + initstate;
    state_hi_ = uint64_t(s >> 64);
    state_lo_ = uint64_t(s);
    step();
}

void NumpyGenerator::step() {
    const u128 mult = u128(MULT_HI) << 64 | MULT_LO;
    const u128 s = (u128(state_hi_) << 64 | state_lo_) * mult + (u128(inc_hi_) << 64 | inc_lo_);
    state_hi_ = uint64_t(s >> 64);
    state_lo_ = uint64_t(s);
}

uint64_t NumpyGenerator::next64() {
    // XSL-RR output of the advanced state.
    step();
    const uint64_t x = state_hi_ ^ state_lo_;
    const unsigned rot = unsigned(state_hi_ >> 58);
    return (x >> rot) | (x << ((64 - rot) & 63));
}

uint32_t NumpyGenerator::next32() {
    if (has32_) {
        has32_ = false;
        return saved32_;
    }
    const uint64_t v = next64();
    has32_ = true;
    saved32_ = uint32_t(v >> 32);
    return uint32_t(v);
}

uint64_t NumpyGenerator::interval(uint64_t max) {
    if (max == 0) return 0;
    uint64_t mask = max;
    mask |= mask >> 1;
    mask |= mask >> 2;
    mask |= mask >> 4;
    mask |= mask >> 8;
    mask |= mask >> 16;
    mask |= mask >> 32;
    uint64_t value;
    if (max <= 0xffffffffull) {
        while ((value = (next32() & mask)) > max) {}
    } else {
        while ((value = (next64() & mask)) > max) {}
    }
    return value;
}

void NumpyGenerator::permutation(uint32_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = uint32_t(i);
    // Generator.shuffle: for i from n - 1 down to 1, swap i with a uniform j <= i.
    for (size_t i = n; i-- > 1;) {
        const size_t j = size_t(interval(i));
        const uint32_t t = out[i];
        out[i] = out[j];
        out[j] = t;
    }
}

void TorchGenerator::randperm(uint32_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = uint32_t(i);
    for (size_t i = 0; i + 1 < n; ++i) {
        const size_t z = size_t(random() % uint64_t(n - i));
        const uint32_t t = out[i];
        out[i] = out[z + i];
        out[z + i] = t;
    }
}

float TorchGenerator::uniform(double from, double to) {
    // at::uniform_real_distribution<float>: the low 24 bits of one draw as a
    // fraction, scaled in float with one rounding (PyTorch's vectorised
    // build contracts the multiply and add).
    const float f = float(from), t = float(to);
    const float x = float(random() & ((1u << 24) - 1)) * (1.0f / 16777216.0f);
    return std::fma(x, t - f, f);
}

void TorchGenerator::skip(size_t n) {
    mt_.discard(n);
}

} // namespace train
