// SSE2 transposes between byte planes and the values they hold, 16 values at a time, for
// the plane transforms' vector loops (included only where __SSE2__ is defined).
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace zarvin::codec::plane_vectors {

// The 16 values starting at each plane's `p`, as K vectors of 16 / K values in order: the
// planes' rows interleaved bytes, then pairs of bytes, then pairs of those.
template <std::size_t K>
inline void gather16(const std::uint8_t* p, std::size_t m, __m128i* out) noexcept {
  __m128i row[K];
  for (std::size_t j = 0; j < K; ++j) row[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j * m));
  if constexpr (K == 2) {
    out[0] = _mm_unpacklo_epi8(row[0], row[1]);
    out[1] = _mm_unpackhi_epi8(row[0], row[1]);
  } else if constexpr (K == 4) {
    const __m128i lo01 = _mm_unpacklo_epi8(row[0], row[1]);
    const __m128i hi01 = _mm_unpackhi_epi8(row[0], row[1]);
    const __m128i lo23 = _mm_unpacklo_epi8(row[2], row[3]);
    const __m128i hi23 = _mm_unpackhi_epi8(row[2], row[3]);
    out[0] = _mm_unpacklo_epi16(lo01, lo23);
    out[1] = _mm_unpackhi_epi16(lo01, lo23);
    out[2] = _mm_unpacklo_epi16(hi01, hi23);
    out[3] = _mm_unpackhi_epi16(hi01, hi23);
  } else {
    __m128i pairs[8];  // bytes 2i, 2i+1 of values 0-7 (pairs[i]) and 8-15 (pairs[4 + i])
    for (std::size_t i = 0; i < 4; ++i) {
      pairs[i] = _mm_unpacklo_epi8(row[2 * i], row[2 * i + 1]);
      pairs[4 + i] = _mm_unpackhi_epi8(row[2 * i], row[2 * i + 1]);
    }
    for (std::size_t h = 0; h < 2; ++h) {  // values 0-7, then 8-15
      const __m128i* q = pairs + 4 * h;
      const __m128i low_a = _mm_unpacklo_epi16(q[0], q[1]);   // bytes 0-3 of values 0-3
      const __m128i low_b = _mm_unpackhi_epi16(q[0], q[1]);   // bytes 0-3 of values 4-7
      const __m128i high_a = _mm_unpacklo_epi16(q[2], q[3]);  // bytes 4-7 of values 0-3
      const __m128i high_b = _mm_unpackhi_epi16(q[2], q[3]);  // bytes 4-7 of values 4-7
      out[4 * h + 0] = _mm_unpacklo_epi32(low_a, high_a);
      out[4 * h + 1] = _mm_unpackhi_epi32(low_a, high_a);
      out[4 * h + 2] = _mm_unpacklo_epi32(low_b, high_b);
      out[4 * h + 3] = _mm_unpackhi_epi32(low_b, high_b);
    }
  }
}

}  // namespace zarvin::codec::plane_vectors
