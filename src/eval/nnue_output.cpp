// The output layer, in plain C++, with AVX2 and with AVX-512.  All give the same integers,
// the sum of v * v * w over the activations in wrap-around 32 bits, exact for
// any 16-bit weight.  Where every weight is at most 128 in size (all of a
// network with the step of 1/64), v * w fits 16 bits and the vectors take v *
// (v * w).  Otherwise they square each v in 16 bits, where v * v (at most 255
// * 255) fits only unsigned; offset by -32768 it fits signed, the
// multiply-add takes it with the weight, and the network's out_offset, 32768
// times the bucket's weights summed, gives the offset back: one operation
// more for every sixteen activations.  A wrap-around sum does not depend on
// the order of its terms.
#include "eval/nnue_output.h"

#ifdef __AVX2__
#include <immintrin.h>
#endif

namespace eval {

namespace {

template <int H> uint32_t half_sum_plain(const int16_t* acc, const int16_t* w) {
    uint32_t sum = 0;
    for (int j = 0; j < H; ++j) {
        const uint32_t v = acc[j] < 0 ? 0 : acc[j] > NET_QA ? NET_QA : uint32_t(acc[j]);
        sum += v * v * uint32_t(int32_t(w[j]));
    }
    return sum;
}

template <int H>
int32_t output_sum_plain(const Network& net, int bucket, const int16_t* us, const int16_t* them) {
    const int16_t* w = net.out_w + size_t(bucket) * 2 * H;
    return int32_t(half_sum_plain<H>(us, w) + half_sum_plain<H>(them, w + H));
}

#ifdef __AVX512BW__
// The same sum 32 values at a time, where the machine has the registers.
template <int H, bool SQUARE_FIRST>
__m512i half_sum_avx512(const int16_t* acc, const int16_t* w, __m512i sum) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i qa = _mm512_set1_epi16(NET_QA);
    const __m512i offset = _mm512_set1_epi16(int16_t(0x8000));
    for (int j = 0; j < H; j += 32) {
        const __m512i x = _mm512_loadu_si512(acc + j);
        const __m512i v = _mm512_min_epi16(_mm512_max_epi16(x, zero), qa);
        const __m512i wj = _mm512_loadu_si512(w + j);
        if constexpr (SQUARE_FIRST) {
            const __m512i sq = _mm512_xor_si512(_mm512_mullo_epi16(v, v), offset);
            sum = _mm512_add_epi32(sum, _mm512_madd_epi16(sq, wj));
        } else {
            sum = _mm512_add_epi32(sum, _mm512_madd_epi16(v, _mm512_mullo_epi16(v, wj)));
        }
    }
    return sum;
}
#endif

#ifdef __AVX2__
template <int H, bool SQUARE_FIRST>
__m256i half_sum_avx2(const int16_t* acc, const int16_t* w, __m256i sum) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i qa = _mm256_set1_epi16(NET_QA);
    const __m256i offset = _mm256_set1_epi16(int16_t(0x8000));
    for (int j = 0; j < H; j += 16) {
        const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i*>(acc + j));
        const __m256i v = _mm256_min_epi16(_mm256_max_epi16(x, zero), qa);
        const __m256i wj = _mm256_load_si256(reinterpret_cast<const __m256i*>(w + j));
        if constexpr (SQUARE_FIRST) {
            const __m256i sq = _mm256_xor_si256(_mm256_mullo_epi16(v, v), offset);
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(sq, wj));
        } else {
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(v, _mm256_mullo_epi16(v, wj)));
        }
    }
    return sum;
}

// The sum of the eight 32-bit lanes, wrapping.
inline int32_t reduce_avx2(__m256i sum) {
    const __m128i s4 = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    const __m128i s2 = _mm_add_epi32(s4, _mm_shuffle_epi32(s4, 0x4E));
    const __m128i s1 = _mm_add_epi32(s2, _mm_shuffle_epi32(s2, 0xB1));
    return _mm_cvtsi128_si32(s1);
}
#endif

} // namespace

template <int H>
int32_t output_sum(const Network& net, int bucket, const int16_t* us, const int16_t* them) {
#if defined(__AVX512BW__)
    const int16_t* w = net.out_w + size_t(bucket) * 2 * H;
    const __m512i zero = _mm512_setzero_si512();
    if (!net.square_first)
        return _mm512_reduce_add_epi32(
            half_sum_avx512<H, false>(them, w + H, half_sum_avx512<H, false>(us, w, zero)));
    const __m512i sum =
        half_sum_avx512<H, true>(them, w + H, half_sum_avx512<H, true>(us, w, zero));
    return int32_t(uint32_t(_mm512_reduce_add_epi32(sum)) + net.out_offset[bucket]);
#elif defined(__AVX2__)
    // Every bucket's weights start on a 64-byte boundary: 2 * H int16s are a
    // whole number of cache lines.
    const int16_t* w = net.out_w + size_t(bucket) * 2 * H;
    const __m256i zero = _mm256_setzero_si256();
    if (!net.square_first)
        return reduce_avx2(
            half_sum_avx2<H, false>(them, w + H, half_sum_avx2<H, false>(us, w, zero)));
    const __m256i sum = half_sum_avx2<H, true>(them, w + H, half_sum_avx2<H, true>(us, w, zero));
    return int32_t(uint32_t(reduce_avx2(sum)) + net.out_offset[bucket]);
#else
    return output_sum_plain<H>(net, bucket, us, them);
#endif
}

template int32_t output_sum<NET_NARROW>(const Network&, int, const int16_t*, const int16_t*);
template int32_t output_sum<NET_WIDE>(const Network&, int, const int16_t*, const int16_t*);

int32_t output_sum(const Network& net, int bucket, const int16_t* us, const int16_t* them) {
    return net.hidden == NET_WIDE ? output_sum<NET_WIDE>(net, bucket, us, them)
                                  : output_sum<NET_NARROW>(net, bucket, us, them);
}

int32_t output_sum_plain(const Network& net, int bucket, const int16_t* us, const int16_t* them) {
    return net.hidden == NET_WIDE ? output_sum_plain<NET_WIDE>(net, bucket, us, them)
                                  : output_sum_plain<NET_NARROW>(net, bucket, us, them);
}

int output_cp(const Network& net, int bucket, int32_t sum) {
    const int32_t out = int32_t(uint32_t(sum / NET_QA) + uint32_t(net.out_b[bucket]));
    return int(int64_t(out) * NET_SCALE / (NET_QA * net.qb));
}

} // namespace eval
