// Byte delta and lane delta: each byte minus the byte `stride` places before it (mod 256),
// the first `stride` bytes kept. Stride 1 is the byte delta; 2, 4 and 8 subtract within the
// byte lanes of 16-, 32- and 64-bit values, so a slowly changing series becomes small numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zarvin::codec {

// Writes the delta of `src` at `stride` (>= 1) into dst. REQUIRES: dst.size() == src.size(),
// no overlap.
void lane_delta_encode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::size_t stride) noexcept;

// Restores, in place, bytes written by lane_delta_encode with the same stride. Any bytes are
// a valid delta, so it cannot fail.
void lane_delta_decode(std::span<std::uint8_t> data, std::size_t stride) noexcept;

}  // namespace zarvin::codec
