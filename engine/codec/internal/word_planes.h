// Words and their byte planes one value at a time: little-endian K = sizeof(W)-byte words,
// their bytes in K planes of m bytes, the zigzag map's inverse and branch-free rotations;
// the scalar parts of the residual plane kernels (their head, their tail, and everything
// where there are no vectors).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zarvin::codec::word_planes {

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

// The value whose byte j is planes[j * m + v].
template <typename W>
[[nodiscard]] inline W gather_word(const std::uint8_t* planes, std::size_t m, std::size_t v) noexcept {
  W w = 0;
  for (std::size_t j = 0; j < sizeof(W); ++j) w = static_cast<W>(w | static_cast<W>(W{planes[j * m + v]} << (8 * j)));
  return w;
}

// planes[j * m + v] = byte j of w.
template <typename W>
inline void scatter_word(W w, std::uint8_t* planes, std::size_t m, std::size_t v) noexcept {
  for (std::size_t j = 0; j < sizeof(W); ++j) planes[j * m + v] = static_cast<std::uint8_t>(w >> (8 * j));
}

template <typename W>
[[nodiscard]] constexpr W unzigzag(W z) noexcept {
  return static_cast<W>((z >> 1) ^ static_cast<W>(W{0} - (z & 1)));
}

// Rotations by 0 .. bits - 1 without a branch.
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
