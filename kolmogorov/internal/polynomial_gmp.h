// Polynomial detector of the 256-bit stage. Built only into the variant of the stage with
// the polynomial step (target zarvin_pattern_stage_poly); the other variant lacks it.
#pragma once

#include <cstdint>
#include <span>

namespace zarvin {

// True when the signed second difference (no modular reduction) is the same at every
// position of the first 100 bytes. False below 20 bytes. Thread-safe.
[[nodiscard]] bool detect_polynomial_pattern_gmp(std::span<const std::uint8_t> data) noexcept;

}  // namespace zarvin
