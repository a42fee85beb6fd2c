// Pattern detectors in plain integer arithmetic, used by the single-precision analysis.
// Differences are signed and not reduced modulo 256 unless a contract says so. Each
// detector reads at most the first 100 bytes (50 for the recursive one); thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "kolmogorov/pattern_constants.h"

namespace zarvin {

// True when every signed step data[i] - data[i-1] of the window equals the first; a wrap
// modulo 256 breaks it. False below 10 bytes.
[[nodiscard]] bool detect_linear_pattern(std::span<const std::uint8_t> data) noexcept;

// True when every signed step equals the step two positions earlier (so also alternating
// steps pass). False below 20 bytes.
[[nodiscard]] bool detect_polynomial_pattern(std::span<const std::uint8_t> data) noexcept;

// True when every byte of the first 50 is within 2 of (data[i-2] + data[i-1]) mod 256,
// compared without reduction. False below 10 bytes.
[[nodiscard]] bool detect_recursive_pattern(std::span<const std::uint8_t> data) noexcept;

// True for the first period 2..16 whose matches data[k] == data[k-p] among the first 100
// bytes exceed floor(len / p) * 0.8, len being the whole length (so never from 1680 bytes
// on). False below 20 bytes.
[[nodiscard]] bool detect_modular_pattern(std::span<const std::uint8_t> data) noexcept;

}  // namespace zarvin
