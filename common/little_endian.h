// Unaligned little-endian fields, the byte order of every format and record of the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zarvin {

// Writes the sizeof(T) bytes of `v` at p, least significant first.
template <typename T>
void store_le(std::uint8_t* p, T v) noexcept {
  static_assert(std::is_integral_v<T>);
  for (std::size_t k = 0; k < sizeof(T); ++k) p[k] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * k));
}

// Reads sizeof(T) bytes at p, least significant first.
template <typename T>
[[nodiscard]] T load_le(const std::uint8_t* p) noexcept {
  static_assert(std::is_integral_v<T>);
  std::uint64_t v = 0;
  for (std::size_t k = 0; k < sizeof(T); ++k) v |= static_cast<std::uint64_t>(p[k]) << (8 * k);
  return static_cast<T>(v);
}

}  // namespace zarvin
