// The output layer, in plain C++, with AVX2 and with AVX-512.  All give the same integers:
// each 16-bit product v * w wraps the same way (the vector multiply keeps the
// low 16 bits), v * (v * w) is exact in 32 bits, and a wrap-around 32-bit sum
// does not depend on the order of its terms.
#include "eval/nnue_output.h"

#ifdef __AVX2__
#include <immintrin.h>
#endif

namespace eval {

namespace {

template <int H> uint32_t half_sum_plain(const int16_t* acc, const int16_t* w) {
    uint32_t sum = 0;
    for (int j = 0; j < H; ++j) {
        const int v = acc[j] < 0 ? 0 : acc[j] > NET_QA ? NET_QA : acc[j];
        const int16_t vw = int16_t(v * w[j]);
        sum += uint32_t(v * int32_t(vw));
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
template <int H> __m512i half_sum_avx512(const int16_t* acc, const int16_t* w, __m512i sum) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i qa = _mm512_set1_epi16(NET_QA);
    for (int j = 0; j < H; j += 32) {
        const __m512i x = _mm512_loadu_si512(acc + j);
        const __m512i v = _mm512_min_epi16(_mm512_max_epi16(x, zero), qa);
        const __m512i wj = _mm512_loadu_si512(w + j);
        const __m512i vw = _mm512_mullo_epi16(v, wj);
        sum = _mm512_add_epi32(sum, _mm512_madd_epi16(v, vw));
    }
    return sum;
}
#endif

#ifdef __AVX2__
template <int H> __m256i half_sum_avx2(const int16_t* acc, const int16_t* w, __m256i sum) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i qa = _mm256_set1_epi16(NET_QA);
    for (int j = 0; j < H; j += 16) {
        const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i*>(acc + j));
        const __m256i v = _mm256_min_epi16(_mm256_max_epi16(x, zero), qa);
        const __m256i wj = _mm256_load_si256(reinterpret_cast<const __m256i*>(w + j));
        const __m256i vw = _mm256_mullo_epi16(v, wj);
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(v, vw));
    }
    return sum;
}
#endif

} // namespace

template <int H>
int32_t output_sum(const Network& net, int bucket, const int16_t* us, const int16_t* them) {
#if defined(__AVX512BW__)
    const int16_t* w = net.out_w + size_t(bucket) * 2 * H;
    const __m512i sum =
        half_sum_avx512<H>(them, w + H, half_sum_avx512<H>(us, w, _mm512_setzero_si512()));
    return _mm512_reduce_add_epi32(sum);
#elif defined(__AVX2__)
    // Every bucket's weights start on a 64-byte boundary: 2 * H int16s are a
    // whole number of cache lines.
    const int16_t* w = net.out_w + size_t(bucket) * 2 * H;
    __m256i sum = half_sum_avx2<H>(us, w, _mm256_setzero_si256());
    sum = half_sum_avx2<H>(them, w + H, sum);
    const __m128i s4 = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    const __m128i s2 = _mm_add_epi32(s4, _mm_shuffle_epi32(s4, 0x4E));
    const __m128i s1 = _mm_add_epi32(s2, _mm_shuffle_epi32(s2, 0xB1));
    return _mm_cvtsi128_si32(s1);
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
    return int(int64_t(out) * NET_SCALE / (NET_QA * NET_QB));
}

} // namespace eval
