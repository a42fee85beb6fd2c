// Unaligned little-endian fields of the package format.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarvin {

template <typename T>
void store_le(std::uint8_t* p, T v) noexcept {
  // Widening to 64 bits first keeps shifts of up to 56 defined for narrow T; 0x5A47525A is stored
  // as 5A 52 47 5A.
  for (std::size_t k = 0; k < sizeof(T); ++k) p[k] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * k));
}

template <typename T>
[[nodiscard]] T load_le(const std::uint8_t* p) noexcept {
  std::uint64_t v = 0;
  // Unwidened, a byte would promote to int, too narrow for these shifts.
  for (std::size_t k = 0; k < sizeof(T); ++k) v |= static_cast<std::uint64_t>(p[k]) << (8 * k);
  return static_cast<T>(v);
}

}  // namespace zarvin
