// Shannon entropy with 256-bit probabilities, products and sum (each logarithm is a
// double). Used by the GMP orchestrator builds and the 256-bit pattern stage.
#pragma once

#include <cstdint>
#include <span>

namespace zarvin {

// Entropy of the byte values in bits per byte (0..8), rounded to single precision.
// 0 for an empty buffer, without touching GMP. Thread-safe.
[[nodiscard]] float calculate_entropy_gmp(std::span<const std::uint8_t> data);

}  // namespace zarvin
