// The precision trial's verdict: 256-bit entropy pays only when it moves the result by
// more than the noise threshold.
#pragma once

namespace zarvin::precision {

inline constexpr double kNoiseThreshold = 1e-6;

// True ("USE GMP") only for a difference strictly above 1e-6; exactly 1e-6 is not enough.
[[nodiscard]] constexpr bool gmp_recommended(double difference) noexcept { return difference > kNoiseThreshold; }

}  // namespace zarvin::precision
