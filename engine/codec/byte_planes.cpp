// Byte-plane split and join; the codec's strides get loops with the stride fixed at compile
// time, the delta kept per plane in registers.
#include "engine/codec/byte_planes.h"

#include <algorithm>
#include <array>

namespace zarvin::codec {
namespace {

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

// Any stride (up to 255): values outer, lanes inner, so the segment is read once and each
// plane written in order.
void split_any(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::size_t k, bool delta) noexcept {
  const std::size_t m = n / k;
  std::array<std::uint8_t, 256> prev{};
  for (std::size_t v = 0; v < m; ++v) {
    const std::uint8_t* value = src + v * k;
    for (std::size_t j = 0; j < k; ++j) {
      dst[j * m + v] = delta ? static_cast<std::uint8_t>(value[j] - prev[j]) : value[j];
      prev[j] = value[j];
    }
  }
  std::copy(src + m * k, src + n, dst + m * k);
}

void join_any(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::size_t k, bool delta) noexcept {
  const std::size_t m = n / k;
  std::array<std::uint8_t, 256> acc{};
  for (std::size_t v = 0; v < m; ++v) {
    std::uint8_t* value = dst + v * k;
    for (std::size_t j = 0; j < k; ++j) {
      acc[j] = delta ? static_cast<std::uint8_t>(acc[j] + src[j * m + v]) : src[j * m + v];
      value[j] = acc[j];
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
    default: split_any(src, dst, n, k, Delta);
  }
}

template <bool Delta>
void join_stride(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::size_t k) noexcept {
  switch (k) {
    case 2: join_fixed<2, Delta>(src, dst, n); return;
    case 4: join_fixed<4, Delta>(src, dst, n); return;
    case 8: join_fixed<8, Delta>(src, dst, n); return;
    default: join_any(src, dst, n, k, Delta);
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
