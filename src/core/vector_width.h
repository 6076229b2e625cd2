// The width of the target's vector registers, for loops written with the
// compiler's vector types: a vector type wider than the registers is split
// through the stack, so each such loop takes its width from here.
#pragma once

namespace core {

// 16-bit integer lanes: 512-bit registers need AVX-512BW, 256-bit ones AVX2.
#if defined(__AVX512BW__)
constexpr int INT_VECTOR_BYTES = 64;
#elif defined(__AVX2__)
constexpr int INT_VECTOR_BYTES = 32;
#else
constexpr int INT_VECTOR_BYTES = 16;
#endif

// Float lanes: 512-bit registers need AVX-512F, 256-bit ones AVX.
#if defined(__AVX512F__)
constexpr int FLOAT_VECTOR_BYTES = 64;
#elif defined(__AVX__)
constexpr int FLOAT_VECTOR_BYTES = 32;
#else
constexpr int FLOAT_VECTOR_BYTES = 16;
#endif

} // namespace core
