// Byte-plane split and join.
//
// Strides 2, 4 and 8 go 16 values at a time with SSE2: the planes' 16-byte rows and the
// values' bytes are transposed into each other by unpacks (join) and packs (split). A
// plane's delta is then a running sum of bytes within each vector, carried to the next in
// a register (join), or the difference to the bytes one value back, read unaligned (split).
// Without SSE2, and for the last values, they go value by value with the stride fixed at
// compile time.
//
// Longer records go by tiles of kTile values: their planes lie segment/stride bytes apart,
// often a power of two, and reaching all of them value by value would keep `stride` streams
// on the same cache sets. A tile's rows of every plane are copied between the planes and a
// small buffer in whole runs, and transposed 16 planes by 16 values between that buffer and
// the values; a delta is a vector add or subtract of the value one record back. The planes
// beyond the last group of 16 go byte by byte.
#include "engine/codec/byte_planes.h"

#include <algorithm>

#if defined(__SSE2__)
#include "engine/codec/internal/plane_vectors.h"
#endif

namespace zarvin::codec {
namespace {

constexpr std::size_t kTile = 64;
constexpr std::size_t kMaxStride = 255;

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

#if defined(__SSE2__)

// Values [v0, v0 + count) of planes [0, 16 * groups), count a multiple of 16, through `rows`:
// a tile's row of each plane, kTile bytes apart.
template <bool Delta>
void split_tile_vectors(const std::uint8_t* src, std::uint8_t* dst, std::size_t m, std::size_t k, std::size_t v0,
                        std::size_t count, std::size_t groups, std::uint8_t* rows) noexcept {
  for (std::size_t t0 = 0; t0 < count; t0 += 16) {
    for (std::size_t g = 0; g < groups; ++g) {
      __m128i values[16];
      __m128i planes[16];
      const std::uint8_t* at = src + (v0 + t0) * k + 16 * g;
      for (std::size_t t = 0; t < 16; ++t) values[t] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + t * k));
      if constexpr (Delta) {
        for (std::size_t t = 15; t > 0; --t) values[t] = _mm_sub_epi8(values[t], values[t - 1]);
        if (v0 + t0 > 0) {
          values[0] = _mm_sub_epi8(values[0], _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - k)));
        }
      }
      plane_vectors::transpose16(values, planes);
      for (std::size_t i = 0; i < 16; ++i) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(rows + (16 * g + i) * kTile + t0), planes[i]);
      }
    }
  }
  for (std::size_t j = 0; j < 16 * groups; ++j) std::copy(rows + j * kTile, rows + j * kTile + count, dst + j * m + v0);
}

template <bool Delta>
void join_tile_vectors(const std::uint8_t* src, std::uint8_t* dst, std::size_t m, std::size_t k, std::size_t v0,
                       std::size_t count, std::size_t groups, std::uint8_t* rows) noexcept {
  for (std::size_t j = 0; j < 16 * groups; ++j) std::copy(src + j * m + v0, src + j * m + v0 + count, rows + j * kTile);
  for (std::size_t t0 = 0; t0 < count; t0 += 16) {
    for (std::size_t g = 0; g < groups; ++g) {
      __m128i planes[16];
      __m128i values[16];
      for (std::size_t i = 0; i < 16; ++i) {
        planes[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + (16 * g + i) * kTile + t0));
      }
      plane_vectors::transpose16(planes, values);
      std::uint8_t* at = dst + (v0 + t0) * k + 16 * g;
      if constexpr (Delta) {
        __m128i sum = v0 + t0 > 0 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - k)) : _mm_setzero_si128();
        for (std::size_t t = 0; t < 16; ++t) values[t] = sum = _mm_add_epi8(sum, values[t]);
      }
      for (std::size_t t = 0; t < 16; ++t) _mm_storeu_si128(reinterpret_cast<__m128i*>(at + t * k), values[t]);
    }
  }
}

#endif

template <bool Delta>
void split_tiled(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::size_t k) noexcept {
  const std::size_t m = n / k;
  std::size_t groups = 0;
#if defined(__SSE2__)
  alignas(16) std::uint8_t rows[kMaxStride / 16 * 16 * kTile];
  groups = k / 16;
#endif
  for (std::size_t v0 = 0; v0 < m; v0 += kTile) {
    const std::size_t count = std::min(kTile, m - v0);
    std::size_t vectors = 0;  // the tile's values that go by vectors
#if defined(__SSE2__)
    vectors = groups > 0 ? count / 16 * 16 : 0;
    if (vectors > 0) split_tile_vectors<Delta>(src, dst, m, k, v0, vectors, groups, rows);
#endif
    for (std::size_t j = 0; j < k; ++j) {
      split_plane_run<Delta>(src, dst, m, k, j, j < 16 * groups ? v0 + vectors : v0, v0 + count);
    }
  }
  std::copy(src + m * k, src + n, dst + m * k);
}

template <bool Delta>
void join_tiled(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::size_t k) noexcept {
  const std::size_t m = n / k;
  std::size_t groups = 0;
#if defined(__SSE2__)
  alignas(16) std::uint8_t rows[kMaxStride / 16 * 16 * kTile];
  groups = k / 16;
#endif
  for (std::size_t v0 = 0; v0 < m; v0 += kTile) {
    const std::size_t count = std::min(kTile, m - v0);
    std::size_t vectors = 0;
#if defined(__SSE2__)
    vectors = groups > 0 ? count / 16 * 16 : 0;
    if (vectors > 0) join_tile_vectors<Delta>(src, dst, m, k, v0, vectors, groups, rows);
#endif
    for (std::size_t j = 0; j < k; ++j) {
      join_plane_run<Delta>(src, dst, m, k, j, j < 16 * groups ? v0 + vectors : v0, v0 + count);
    }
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
