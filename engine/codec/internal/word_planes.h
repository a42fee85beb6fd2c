// Words and their byte planes, a block at a time: the gathers and scatters between K = sizeof(W)
// planes of m bytes and little-endian K-byte words, and the zigzag map, shared by word delta
// and predicted planes. A block's words sit in a small array the caller keeps in L1, so the
// kernels run as separate simple loops (the plane passes vectorize; a serial recurrence
// between them touches only the array).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zarvin::codec::word_planes {

// Values per block: 2 KiB of 64-bit words, a multiple of every channel count and vector width.
inline constexpr std::size_t kBlock = 256;

template <typename W>
[[nodiscard]] inline W load_word(const std::uint8_t* p) noexcept {
  W w;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&w, p, sizeof(W));
  } else {
    w = 0;
    for (std::size_t j = 0; j < sizeof(W); ++j) w = static_cast<W>(w | static_cast<W>(W{p[j]} << (8 * j)));
  }
  return w;
}

template <typename W>
inline void store_word(std::uint8_t* p, W w) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &w, sizeof(W));
  } else {
    for (std::size_t j = 0; j < sizeof(W); ++j) p[j] = static_cast<std::uint8_t>(w >> (8 * j));
  }
}

// words[t] = the value whose byte j is planes[j * m + v0 + t], for t < count.
template <typename W>
inline void gather(const std::uint8_t* planes, std::size_t m, std::size_t v0, std::size_t count, W* words) noexcept {
  constexpr std::size_t K = sizeof(W);
  const std::uint8_t* p = planes + v0;
  for (std::size_t t = 0; t < count; ++t) {
    W w = 0;
    for (std::size_t j = 0; j < K; ++j) w = static_cast<W>(w | static_cast<W>(W{p[j * m + t]} << (8 * j)));
    words[t] = w;
  }
}

// planes[j * m + v0 + t] = byte j of words[t], for t < count.
template <typename W>
inline void scatter(const W* words, std::size_t count, std::uint8_t* planes, std::size_t m, std::size_t v0) noexcept {
  constexpr std::size_t K = sizeof(W);
  std::uint8_t* p = planes + v0;
  for (std::size_t j = 0; j < K; ++j) {
    for (std::size_t t = 0; t < count; ++t) p[j * m + t] = static_cast<std::uint8_t>(words[t] >> (8 * j));
  }
}

template <typename W>
[[nodiscard]] constexpr W unzigzag(W z) noexcept {
  return static_cast<W>((z >> 1) ^ static_cast<W>(W{0} - (z & 1)));
}

// Rotations by 0 .. bits - 1 without a branch, so the block loops vectorize.
template <typename W>
[[nodiscard]] constexpr W rotate_left(W w, unsigned r) noexcept {
  constexpr unsigned kBits = 8 * sizeof(W);
  return static_cast<W>(static_cast<W>(w << r) | static_cast<W>(w >> ((kBits - r) & (kBits - 1))));
}

template <typename W>
[[nodiscard]] constexpr W rotate_right(W w, unsigned r) noexcept {
  constexpr unsigned kBits = 8 * sizeof(W);
  return static_cast<W>(static_cast<W>(w >> r) | static_cast<W>(w << ((kBits - r) & (kBits - 1))));
}

}  // namespace zarvin::codec::word_planes
