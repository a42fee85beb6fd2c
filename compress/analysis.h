// Measures a buffer and derives its phase: the first step of zarvin_compress.
#pragma once

#include <cstdint>
#include <span>

#include "compress/selection.h"
#include "compress/variant.h"

namespace zarvin {

// Above this size the default variant samples instead of measuring the whole buffer.
inline constexpr std::size_t kSampleThreshold = 1u << 20;
inline constexpr std::size_t kSampleChunk = 1u << 18;
inline constexpr std::size_t kMaxSampleChunks = 8;
// The default variant's phase signal looks at no more than this many leading bytes.
inline constexpr std::size_t kSignalWindow = 1000;

// Entropy, correlation and repetition of `data` (sampled above 1 MiB in the default
// variant, so at most the first 2 MiB are read), the compressibility derived from the
// entropy, and the phase that follows `current_phase`. Pure; no allocation.
[[nodiscard]] DataCharacteristics analyze_data(std::span<const std::uint8_t> data, std::uint32_t current_phase,
                                               Variant v = kBuildVariant) noexcept;

}  // namespace zarvin
