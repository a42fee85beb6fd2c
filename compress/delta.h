// Delta coding: byte 0 kept, every later byte replaced by its difference to its predecessor mod 256.
#pragma once

#include <cstdint>
#include <span>

namespace zarvin {

// Writes src.size() delta bytes into dst. REQUIRES: dst.size() >= src.size(), and dst does not overlap src.
void delta_encode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept;

// Restores src.size() bytes into dst; may run in place (dst.data() == src.data()).
// REQUIRES: dst.size() >= src.size().
void delta_decode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept;

}  // namespace zarvin
