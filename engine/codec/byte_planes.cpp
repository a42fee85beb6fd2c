// Byte-plane split and join.
//
// Strides 2, 4 and 8 go 16 values at a time with SSE2: the planes' 16-byte rows and the
// values' bytes are transposed into each other by unpacks (join) and packs (split). A
// plane's delta is then a running sum of bytes within each vector, carried to the next in
// a register (join), or the difference to the bytes one value back, read unaligned (split).
// Without SSE2, and for the last values, they go value by value with the stride fixed at
// compile time.
//
// Longer records go a block of about kBlockBytes at a time, in groups of 8 planes: the
// planes lie segment/stride bytes apart, often a power of two, so they all fall on the same
// cache sets, and a pass over more of them at once than a set has ways would lose each
// line before it is used up. A group's 8 planes are transposed with 16 values at a time as
// 8-byte values are, each value's 8 bytes read from (or written to) its record; the block's
// records stay in cache while each group passes over them. The planes past the last group
// of 8 go byte by byte.
#include "engine/codec/byte_planes.h"

#include <algorithm>

#if defined(__SSE2__)
#include "engine/codec/internal/plane_vectors.h"
#endif

namespace zarvin::codec {
namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 16;

// Values [begin, m) of stride K one by one; a delta continues from the value before begin.
template <std::size_t K, bool Delta>
void split_values(const std::uint8_t* src, std::uint8_t* dst, std::size_t m, std::size_t begin) noexcept {
  for (std::size_t v = begin; v < m; ++v) {
    for (std::size_t j = 0; j < K; ++j) {
      const std::uint8_t b = src[v * K + j];
      dst[j * m + v] = Delta && v > 0 ? static_cast<std::uint8_t>(b - src[(v - 1) * K + j]) : b;
    }
  }
}

template <std::size_t K, bool Delta>
void join_values(const std::uint8_t* src, std::uint8_t* dst, std::size_t m, std::size_t begin) noexcept {
  for (std::size_t v = begin; v < m; ++v) {
    for (std::size_t j = 0; j < K; ++j) {
      const std::uint8_t b = src[j * m + v];
      dst[v * K + j] = Delta && v > 0 ? static_cast<std::uint8_t>(dst[(v - 1) * K + j] + b) : b;
    }
  }
}

template <std::size_t K, bool Delta>
void split_fixed(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) noexcept {
  const std::size_t m = n / K;
  std::size_t v = 0;
#if defined(__SSE2__)
  for (; v + 16 <= m; v += 16) {
    __m128i x[K];
    for (std::size_t k = 0; k < K; ++k) {
      const std::uint8_t* at = src + v * K + 16 * k;
      x[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      if constexpr (Delta) {
        const __m128i before = v + k == 0 ? _mm_slli_si128(x[k], K)  // the first value stays
                                          : _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - K));
        x[k] = _mm_sub_epi8(x[k], before);
      }
    }
    plane_vectors::scatter16<K>(x, dst + v, m);
  }
#endif
  split_values<K, Delta>(src, dst, m, v);
  std::copy(src + m * K, src + n, dst + m * K);
}

template <std::size_t K, bool Delta>
void join_fixed(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) noexcept {
  const std::size_t m = n / K;
  std::size_t v = 0;
#if defined(__SSE2__)
  __m128i sum = _mm_setzero_si128();  // each plane's last byte, in every value's lanes
  for (; v + 16 <= m; v += 16) {
    __m128i x[K];
    plane_vectors::gather16<K>(src + v, m, x);
    for (std::size_t k = 0; k < K; ++k) {
      if constexpr (Delta) {
        const __m128i local = plane_vectors::prefix_sum<std::uint8_t, K>(x[k]);
        x[k] = _mm_add_epi8(local, sum);
        sum = _mm_add_epi8(sum, plane_vectors::spread_last<K>(local));  // off the add chain
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + v * K + 16 * k), x[k]);
    }
  }
#endif
  join_values<K, Delta>(src, dst, m, v);
  std::copy(src + m * K, src + n, dst + m * K);
}

// Plane j's values [begin, end) one by one; a delta continues from the value before begin.
template <bool Delta>
void split_plane_run(const std::uint8_t* src, std::uint8_t* dst, std::size_t m, std::size_t k, std::size_t j,
                     std::size_t begin, std::size_t end) noexcept {
  std::uint8_t prev = (Delta && begin > 0) ? src[(begin - 1) * k + j] : 0;
  for (std::size_t v = begin; v < end; ++v) {
    const std::uint8_t b = src[v * k + j];
    dst[j * m + v] = Delta ? static_cast<std::uint8_t>(b - prev) : b;
    prev = b;
  }
}

template <bool Delta>
void join_plane_run(const std::uint8_t* src, std::uint8_t* dst, std::size_t m, std::size_t k, std::size_t j,
                    std::size_t begin, std::size_t end) noexcept {
  std::uint8_t acc = (Delta && begin > 0) ? dst[(begin - 1) * k + j] : 0;
  for (std::size_t v = begin; v < end; ++v) {
    acc = Delta ? static_cast<std::uint8_t>(acc + src[j * m + v]) : src[j * m + v];
    dst[v * k + j] = acc;
  }
}

// The values of one block of long records: about kBlockBytes of them, a multiple of 16.
std::size_t block_values(std::size_t k) noexcept {
  return std::max<std::size_t>(16, kBlockBytes / k / 16 * 16);
}

#if defined(__SSE2__)

// Planes 8g .. 8g + 7 of values [v0, v0 + count), count a multiple of 16: 16 values at a
// time as 8-byte values are (split_fixed<8>), each vector's two values read from their
// records. A delta subtracts the value before, the previous vector's high half for the first.
template <bool Delta>
void split_group(const std::uint8_t* src, std::uint8_t* dst, std::size_t m, std::size_t k, std::size_t g,
                 std::size_t v0, std::size_t count) noexcept {
  const std::uint8_t* in = src + 8 * g;
  __m128i last = _mm_setzero_si128();  // high half: the value before the vector's first
  if (Delta && v0 > 0) last = _mm_slli_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + (v0 - 1) * k)), 8);
  for (std::size_t v = v0; v < v0 + count; v += 16) {
    __m128i x[8];
    for (std::size_t i = 0; i < 8; ++i) {
      x[i] = plane_vectors::load_halves(in + (v + 2 * i) * k, in + (v + 2 * i + 1) * k);
      if constexpr (Delta) {
        const __m128i before = _mm_unpacklo_epi64(_mm_unpackhi_epi64(last, last), x[i]);
        last = x[i];
        x[i] = _mm_sub_epi8(x[i], before);
      }
    }
    plane_vectors::scatter16<8>(x, dst + 8 * g * m + v, m);
  }
}

// The inverse of split_group: a delta is join_fixed<8>'s running sum, carried from the
// value before v0 as the records hold it.
template <bool Delta>
void join_group(const std::uint8_t* src, std::uint8_t* dst, std::size_t m, std::size_t k, std::size_t g,
                std::size_t v0, std::size_t count) noexcept {
  std::uint8_t* out = dst + 8 * g;
  __m128i sum = _mm_setzero_si128();
  if (Delta && v0 > 0) {
    const __m128i before = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(out + (v0 - 1) * k));
    sum = _mm_unpacklo_epi64(before, before);
  }
  for (std::size_t v = v0; v < v0 + count; v += 16) {
    __m128i x[8];
    plane_vectors::gather16<8>(src + 8 * g * m + v, m, x);
    for (std::size_t i = 0; i < 8; ++i) {
      if constexpr (Delta) {
        const __m128i local = plane_vectors::prefix_sum<std::uint8_t, 8>(x[i]);
        x[i] = _mm_add_epi8(local, sum);
        sum = _mm_add_epi8(sum, plane_vectors::spread_last<8>(local));
      }
      plane_vectors::store_halves(x[i], out + (v + 2 * i) * k, out + (v + 2 * i + 1) * k);
    }
  }
}

#endif

// Long records a block of values at a time: planes in groups of 8 by vectors, each group's
// 8 planes read (or written) as 8 streams; the planes past the last group of 8 and the
// block's last values one by one.
template <bool Delta>
void split_tiled(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::size_t k) noexcept {
  const std::size_t m = n / k;
  const std::size_t block = block_values(k);
  for (std::size_t v0 = 0; v0 < m; v0 += block) {
    const std::size_t count = std::min(block, m - v0);
    std::size_t grouped = 0;  // planes [0, grouped) of values [v0, v0 + vectors) go by vectors
    std::size_t vectors = 0;
#if defined(__SSE2__)
    grouped = k / 8 * 8;
    vectors = count / 16 * 16;
    if (vectors > 0) {
      for (std::size_t g = 0; g < k / 8; ++g) split_group<Delta>(src, dst, m, k, g, v0, vectors);
    }
#endif
    for (std::size_t j = 0; j < k; ++j) split_plane_run<Delta>(src, dst, m, k, j, j < grouped ? v0 + vectors : v0, v0 + count);
  }
  std::copy(src + m * k, src + n, dst + m * k);
}

template <bool Delta>
void join_tiled(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::size_t k) noexcept {
  const std::size_t m = n / k;
  const std::size_t block = block_values(k);
  for (std::size_t v0 = 0; v0 < m; v0 += block) {
    const std::size_t count = std::min(block, m - v0);
    std::size_t grouped = 0;
    std::size_t vectors = 0;
#if defined(__SSE2__)
    grouped = k / 8 * 8;
    vectors = count / 16 * 16;
    if (vectors > 0) {
      for (std::size_t g = 0; g < k / 8; ++g) join_group<Delta>(src, dst, m, k, g, v0, vectors);
    }
#endif
    for (std::size_t j = 0; j < k; ++j) join_plane_run<Delta>(src, dst, m, k, j, j < grouped ? v0 + vectors : v0, v0 + count);
  }
  std::copy(src + m * k, src + n, dst + m * k);
}

template <bool Delta>
void split_stride(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::size_t k) noexcept {
  switch (k) {
    case 2: split_fixed<2, Delta>(src, dst, n); return;
    case 4: split_fixed<4, Delta>(src, dst, n); return;
    case 8: split_fixed<8, Delta>(src, dst, n); return;
    default: split_tiled<Delta>(src, dst, n, k);
  }
}

template <bool Delta>
void join_stride(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::size_t k) noexcept {
  switch (k) {
    case 2: join_fixed<2, Delta>(src, dst, n); return;
    case 4: join_fixed<4, Delta>(src, dst, n); return;
    case 8: join_fixed<8, Delta>(src, dst, n); return;
    default: join_tiled<Delta>(src, dst, n, k);
  }
}

}  // namespace

void byte_planes_split(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::size_t stride,
                       bool delta) noexcept {
  if (src.empty()) return;
  if (delta) {
    split_stride<true>(src.data(), dst.data(), src.size(), stride);
  } else {
    split_stride<false>(src.data(), dst.data(), src.size(), stride);
  }
}

void byte_planes_join(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::size_t stride,
                      bool delta) noexcept {
  if (src.empty()) return;
  if (delta) {
    join_stride<true>(src.data(), dst.data(), src.size(), stride);
  } else {
    join_stride<false>(src.data(), dst.data(), src.size(), stride);
  }
}

}  // namespace zarvin::codec
