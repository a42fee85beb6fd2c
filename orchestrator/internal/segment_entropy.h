// The entropy the segment encoder decides with, in the precision its options name.
#pragma once

#include <cstdint>
#include <span>

#include "common/entropy_gmp.h"
#include "compress/statistics.h"
#include "orchestrator/segment_options.h"

namespace zarvin {

// Bits per byte (0..8) of `segment` in `precision`; 0 for an empty one. Thread-safe.
[[nodiscard]] inline float segment_entropy(std::span<const std::uint8_t> segment, EntropyPrecision precision) {
  return precision == EntropyPrecision::kGmp256 ? calculate_entropy_gmp(segment) : calculate_entropy(segment);
}

}  // namespace zarvin
