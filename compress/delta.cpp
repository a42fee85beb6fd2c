// Delta coding shared by the container pipeline, the segment codec and the trials.
#include "compress/delta.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zarvin {

void delta_encode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept {
  const std::size_t n = src.size();
  if (n == 0) return;
  const std::uint8_t* s = src.data();
  std::uint8_t* d = dst.data();
  d[0] = s[0];
  for (std::size_t i = 1; i < n; ++i) d[i] = static_cast<std::uint8_t>(s[i] - s[i - 1]);
}

void delta_decode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept {
  const std::size_t n = src.size();
  if (n == 0) return;
  const std::uint8_t* s = src.data();
  std::uint8_t* d = dst.data();
  // Prefix sums over 8-byte words: each byte lane adds its left neighbours in
  // three shifted adds, so the serial chain is one add per word, not per byte.
  std::uint8_t acc = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: an in-register prefix sum (four shifted adds), plus the running
  // total broadcast to every lane. The total itself advances by one add per block.
  __m128i carry = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 1));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 2));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
    x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_add_epi8(x, carry));
    __m128i last = _mm_unpackhi_epi8(x, x);  // byte 15 to every lane in three steps
    last = _mm_unpackhi_epi16(last, last);
    carry = _mm_add_epi8(carry, _mm_shuffle_epi32(last, 0xFF));
  }
  acc = static_cast<std::uint8_t>(_mm_cvtsi128_si32(carry));
#endif
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s + i, 8);
    // Byte-lane adds without carries between lanes.
    auto lane_add = [](std::uint64_t a, std::uint64_t b) {
      constexpr std::uint64_t kHigh = 0x8080808080808080ull;
      return ((a & ~kHigh) + (b & ~kHigh)) ^ ((a ^ b) & kHigh);
    };
    w = lane_add(w, w << 8);
    w = lane_add(w, w << 16);
    w = lane_add(w, w << 32);
    w = lane_add(w, 0x0101010101010101ull * acc);
    std::memcpy(d + i, &w, 8);
    acc = static_cast<std::uint8_t>(w >> 56);
  }
  for (; i < n; ++i) {
    acc = static_cast<std::uint8_t>(acc + s[i]);
    d[i] = acc;
  }
}

}  // namespace zarvin
