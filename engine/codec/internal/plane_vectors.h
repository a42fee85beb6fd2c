// SSE2 pieces of the plane transforms' vector loops (included only where __SSE2__ is
// defined): the lane operations of each width, transposes between byte planes and the
// values they hold, 16 values at a time, and running sums within a vector.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace zarvin::codec::plane_vectors {

// The lane operations of one width (SSE2 has no 64-bit arithmetic shift).
template <typename W>
struct Lanes;

template <>
struct Lanes<std::uint16_t> {
  static __m128i add(__m128i a, __m128i b) noexcept { return _mm_add_epi16(a, b); }
  static __m128i sub(__m128i a, __m128i b) noexcept { return _mm_sub_epi16(a, b); }
  static __m128i sll(__m128i a, __m128i n) noexcept { return _mm_sll_epi16(a, n); }
  static __m128i srl(__m128i a, __m128i n) noexcept { return _mm_srl_epi16(a, n); }
  static __m128i sra(__m128i a, __m128i n) noexcept { return _mm_sra_epi16(a, n); }
  static __m128i sign(__m128i a) noexcept { return _mm_srai_epi16(a, 15); }
  static __m128i one() noexcept { return _mm_set1_epi16(1); }
  static __m128i pair(std::uint16_t a, std::uint16_t b) noexcept {
    return _mm_set1_epi32(static_cast<int>(std::uint32_t{a} | std::uint32_t{b} << 16));
  }
};

template <>
struct Lanes<std::uint32_t> {
  static __m128i add(__m128i a, __m128i b) noexcept { return _mm_add_epi32(a, b); }
  static __m128i sub(__m128i a, __m128i b) noexcept { return _mm_sub_epi32(a, b); }
  static __m128i sll(__m128i a, __m128i n) noexcept { return _mm_sll_epi32(a, n); }
  static __m128i srl(__m128i a, __m128i n) noexcept { return _mm_srl_epi32(a, n); }
  static __m128i sra(__m128i a, __m128i n) noexcept { return _mm_sra_epi32(a, n); }
  static __m128i sign(__m128i a) noexcept { return _mm_srai_epi32(a, 31); }
  static __m128i one() noexcept { return _mm_set1_epi32(1); }
  static __m128i pair(std::uint32_t a, std::uint32_t b) noexcept {
    return _mm_set_epi32(static_cast<int>(b), static_cast<int>(a), static_cast<int>(b), static_cast<int>(a));
  }
};

template <>
struct Lanes<std::uint64_t> {
  static __m128i add(__m128i a, __m128i b) noexcept { return _mm_add_epi64(a, b); }
  static __m128i sub(__m128i a, __m128i b) noexcept { return _mm_sub_epi64(a, b); }
  static __m128i sll(__m128i a, __m128i n) noexcept { return _mm_sll_epi64(a, n); }
  static __m128i srl(__m128i a, __m128i n) noexcept { return _mm_srl_epi64(a, n); }
  // all ones in a lane whose top bit is set
  static __m128i sign(__m128i a) noexcept { return _mm_shuffle_epi32(_mm_srai_epi32(a, 31), _MM_SHUFFLE(3, 3, 1, 1)); }
  static __m128i one() noexcept { return _mm_set1_epi64x(1); }
  static __m128i pair(std::uint64_t a, std::uint64_t b) noexcept {
    return _mm_set_epi64x(static_cast<long long>(b), static_cast<long long>(a));
  }
};

// Lane-wise a + b for lanes of sizeof(W) bytes.
template <typename W>
__m128i add_lanes(__m128i a, __m128i b) noexcept {
  if constexpr (sizeof(W) == 1) return _mm_add_epi8(a, b);
  if constexpr (sizeof(W) == 2) return _mm_add_epi16(a, b);
  if constexpr (sizeof(W) == 4) return _mm_add_epi32(a, b);
  if constexpr (sizeof(W) == 8) return _mm_add_epi64(a, b);
}

// Each lane plus every lane below it that is a multiple of `Bytes` away (the lanes of one
// channel, or the bytes of one plane): a running sum in log2(16 / Bytes) shifts and adds.
template <typename W, int Bytes>
__m128i prefix_sum(__m128i x) noexcept {
  if constexpr (Bytes >= 16) {
    return x;
  } else {
    return prefix_sum<W, 2 * Bytes>(add_lanes<W>(x, _mm_slli_si128(x, Bytes)));
  }
}

// The top `Bytes` bytes of x copied into every `Bytes`-byte group: the running sums a
// prefix_sum carries into the next vector.
template <int Bytes>
__m128i spread_last(__m128i x) noexcept {
  if constexpr (Bytes == 1) x = _mm_unpackhi_epi8(x, x);
  if constexpr (Bytes <= 2) return _mm_shuffle_epi32(_mm_shufflehi_epi16(x, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  if constexpr (Bytes == 4) return _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 3, 3, 3));
  if constexpr (Bytes == 8) return _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 2, 3, 2));
  if constexpr (Bytes == 16) return x;
}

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

// The low and the high halves of the lanes of a then b (lanes of 2, 4 or 8 bytes), each
// half in a lane of its own: two vectors of half-width lanes, in order.
template <std::size_t LaneBytes>
inline void split_halves(__m128i a, __m128i b, __m128i& low, __m128i& high) noexcept {
  if constexpr (LaneBytes == 2) {
    const __m128i bytes = _mm_set1_epi16(0x00FF);
    low = _mm_packus_epi16(_mm_and_si128(a, bytes), _mm_and_si128(b, bytes));
    high = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
  } else if constexpr (LaneBytes == 4) {  // halves sign-extended, so the signed pack keeps them
    low = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
    high = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
  } else {
    const __m128i a_even = _mm_shuffle_epi32(a, _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i b_even = _mm_shuffle_epi32(b, _MM_SHUFFLE(3, 1, 2, 0));
    low = _mm_unpacklo_epi64(a_even, b_even);
    high = _mm_unpackhi_epi64(a_even, b_even);
  }
}

// The inverse of gather16: K vectors of 16 / K values in order split into the 16 bytes of
// each plane, stored at p + j * m.
template <std::size_t K>
inline void scatter16(const __m128i* in, std::uint8_t* p, std::size_t m) noexcept {
  __m128i row[K];
  if constexpr (K == 2) {
    split_halves<2>(in[0], in[1], row[0], row[1]);
  } else if constexpr (K == 4) {
    __m128i low01, high01, low23, high23;  // 16-bit halves of values 0-7, then 8-15
    split_halves<4>(in[0], in[1], low01, high01);
    split_halves<4>(in[2], in[3], low23, high23);
    split_halves<2>(low01, low23, row[0], row[1]);
    split_halves<2>(high01, high23, row[2], row[3]);
  } else {
    __m128i low[4], high[4];  // 32-bit halves of values 4i .. 4i + 3
    for (std::size_t i = 0; i < 4; ++i) split_halves<8>(in[2 * i], in[2 * i + 1], low[i], high[i]);
    for (std::size_t h = 0; h < 2; ++h) {  // bytes 0-3, then 4-7
      const __m128i* q = h == 0 ? low : high;
      __m128i a0, a1, b0, b1;  // 16-bit quarters of values 0-7 (a), 8-15 (b)
      split_halves<4>(q[0], q[1], a0, a1);
      split_halves<4>(q[2], q[3], b0, b1);
      split_halves<2>(a0, b0, row[4 * h + 0], row[4 * h + 1]);
      split_halves<2>(a1, b1, row[4 * h + 2], row[4 * h + 3]);
    }
  }
  for (std::size_t j = 0; j < K; ++j) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + j * m), row[j]);
}

// Two 8-byte halves, from a (low) and b (high); and back. Only the 64-bit integer moves:
// the double-precision ones of SSE2 would take the addresses for aligned doubles.
inline __m128i load_halves(const std::uint8_t* a, const std::uint8_t* b) noexcept {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
}

inline void store_halves(__m128i x, std::uint8_t* a, std::uint8_t* b) noexcept {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(a), x);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(b), _mm_unpackhi_epi64(x, x));
}

}  // namespace zarvin::codec::plane_vectors
