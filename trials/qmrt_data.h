// The QMRT analog data set: bytes of the D_n(r) formula.
#pragma once

#include <cstdint>
#include <span>

namespace zarvin::precision {

// The byte at index i depends only on i mod 1000 (8 divides 1000, so i mod 8 follows).
inline constexpr std::size_t kQmrtPeriod = 1000;

// The byte at `index`: n = index mod 8 + 1, r = (index mod 1000) / 1000.0, Ω = 1.0,
// byte = integer part of fmod((double)D_n(r) × 256, 256). Thread-safe.
[[nodiscard]] std::uint8_t qmrt_byte(std::size_t index);

// Fills buf with the QMRT bytes from index 0. Each of the 1000 distinct bytes is computed
// once and the period is laid out over the buffer. Draws no random numbers.
void generate_qmrt_analog_data(std::span<std::uint8_t> buf);

}  // namespace zarvin::precision
