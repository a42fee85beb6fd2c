// Pattern detectors of the 256-bit stage. Differences are held in GMP integers; the
// outcome equals that of plain integer arithmetic. Each detector reads at most the first
// 100 bytes (50 for the recursive one), keeps no reference to the data and is thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "kolmogorov/pattern_constants.h"

namespace zarvin {

// True when every step (data[i] - data[i-1]) mod 256 in the window equals the first one.
// A constant buffer is linear with step 0; 7*i mod 256 is linear at any length. False below 10 bytes.
[[nodiscard]] bool detect_linear_pattern_gmp(std::span<const std::uint8_t> data) noexcept;

// True when every byte in the first 50 is within 2 of (data[i-2] + data[i-1]) mod 256,
// compared without reduction (0 against a wrapped sum of 255 fails). False below 10 bytes.
[[nodiscard]] bool detect_recursive_pattern_gmp(std::span<const std::uint8_t> data) noexcept;

// Picks the period 2..16 with the most matches data[k] == data[k-p] in the window (the
// smaller period on a tie) and is true when those matches exceed floor(window / p) * 0.8.
// False below 20 bytes or when no period matches anywhere. Uses no GMP arithmetic.
[[nodiscard]] bool detect_modular_pattern_gmp(std::span<const std::uint8_t> data) noexcept;

}  // namespace zarvin
