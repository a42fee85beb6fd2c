// Kolmogorov analysis of the 256-bit pattern stage.
#pragma once

#include <cstdint>
#include <span>

#include "kolmogorov/pattern_type.h"

namespace zarvin {

// Whether this build of the stage runs the polynomial step (target zarvin_pattern_stage_poly).
[[nodiscard]] bool pattern_stage_has_polynomial_step() noexcept;

// Verdict on `data`, by the first test that fires (from 10 bytes): linear {LINEAR, 0.2},
// recursive {RECURSIVE, 0.2}, in the polynomial variant and from 20 bytes polynomial
// {POLYNOMIAL, 0.3}, from 20 bytes modular {MODULAR, 0.3}. Otherwise the entropy of the
// byte-to-byte differences decides: H - 0.5 > H(delta) gives a hidden correlation
// {NONE, true, 0.4}, else {NONE, false, 0.9}. shannon_entropy is calculate_entropy_gmp of
// `data` (0 for an empty buffer, which is not read). The delta test needs a scratch copy of
// the buffer; when it cannot be allocated the verdict is "no structure" {NONE, false, 0.9}.
// The detectors judge a prefix only: a lossless caller compares a record's expansion with
// its input. Thread-safe; prints nothing.
[[nodiscard]] KolmogorovResult analyze_kolmogorov_complexity_gmp(std::span<const std::uint8_t> data) noexcept;

// The same verdict for a caller that has already computed calculate_entropy_gmp(data): it
// enters as `shannon_entropy` and is not computed again. REQUIRES: shannon_entropy is that
// value (0 for an empty buffer).
[[nodiscard]] KolmogorovResult analyze_kolmogorov_complexity_gmp(std::span<const std::uint8_t> data,
                                                                float shannon_entropy) noexcept;

}  // namespace zarvin
