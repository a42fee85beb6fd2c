// Byte-plane split and join. Strides 2, 4 and 8 go value by value with the stride fixed at
// compile time (the compiler keeps a value's lanes in registers). Longer records go by tiles
// of kTile values: their planes lie segment/stride bytes apart, often a power of two, and
// writing (or reading) all of them value by value would keep `stride` streams on the same
// cache sets; within a tile each plane's kTile bytes are written (or read) in one run, and
// the tile's values stay in L1.
#include "engine/codec/byte_planes.h"

#include <algorithm>

namespace zarvin::codec {
namespace {

constexpr std::size_t kTile = 64;

template <std::size_t K, bool Delta>
void split_fixed(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) noexcept {
  const std::size_t m = n / K;
  std::uint8_t prev[K] = {};
  for (std::size_t v = 0; v < m; ++v) {
    for (std::size_t j = 0; j < K; ++j) {
      const std::uint8_t b = src[v * K + j];
      dst[j * m + v] = Delta ? static_cast<std::uint8_t>(b - prev[j]) : b;
      if constexpr (Delta) prev[j] = b;
    }
  }
  std::copy(src + m * K, src + n, dst + m * K);
}

template <std::size_t K, bool Delta>
void join_fixed(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) noexcept {
  const std::size_t m = n / K;
  std::uint8_t acc[K] = {};
  for (std::size_t v = 0; v < m; ++v) {
    for (std::size_t j = 0; j < K; ++j) {
      const std::uint8_t b = src[j * m + v];
      if constexpr (Delta) {
        acc[j] = static_cast<std::uint8_t>(acc[j] + b);
        dst[v * K + j] = acc[j];
      } else {
        dst[v * K + j] = b;
      }
    }
  }
  std::copy(src + m * K, src + n, dst + m * K);
}

template <bool Delta>
void split_tiled(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::size_t k) noexcept {
  const std::size_t m = n / k;
  for (std::size_t v0 = 0; v0 < m; v0 += kTile) {
    const std::size_t count = std::min(kTile, m - v0);
    for (std::size_t j = 0; j < k; ++j) {
      const std::uint8_t* in = src + v0 * k + j;
      std::uint8_t* out = dst + j * m + v0;
      std::uint8_t prev = (Delta && v0 > 0) ? *(in - k) : 0;
      for (std::size_t t = 0; t < count; ++t) {
        const std::uint8_t b = in[t * k];
        out[t] = Delta ? static_cast<std::uint8_t>(b - prev) : b;
        prev = b;
      }
    }
  }
  std::copy(src + m * k, src + n, dst + m * k);
}

template <bool Delta>
void join_tiled(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::size_t k) noexcept {
  const std::size_t m = n / k;
  for (std::size_t v0 = 0; v0 < m; v0 += kTile) {
    const std::size_t count = std::min(kTile, m - v0);
    for (std::size_t j = 0; j < k; ++j) {
      const std::uint8_t* in = src + j * m + v0;
      std::uint8_t* out = dst + v0 * k + j;
      std::uint8_t acc = (Delta && v0 > 0) ? *(out - k) : 0;
      for (std::size_t t = 0; t < count; ++t) {
        acc = Delta ? static_cast<std::uint8_t>(acc + in[t]) : in[t];
        out[t * k] = acc;
      }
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
