// The entropy the segment encoder decides with: single precision in the plain build,
// 256-bit in the builds with ORCH_GMP_ENTROPY.
#pragma once

#include <cstdint>
#include <span>

#include "orchestrator/build_options.h"

#if defined(ORCH_GMP_ENTROPY)
#include "common/entropy_gmp.h"
#else
#include "compress/statistics.h"
#endif

namespace zarvin {

// Bits per byte (0..8) of `segment`; 0 for an empty one. Thread-safe.
[[nodiscard]] inline float segment_entropy(std::span<const std::uint8_t> segment) {
#if defined(ORCH_GMP_ENTROPY)
  return calculate_entropy_gmp(segment);
#else
  return calculate_entropy(segment);
#endif
}

}  // namespace zarvin
