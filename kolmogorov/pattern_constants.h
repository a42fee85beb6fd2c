// The thresholds and estimates shared by both pattern analyses, their detectors and the
// pattern record builders: each is named here once.
#pragma once

#include <cstddef>

namespace zarvin {

// Detector guards and windows.
inline constexpr std::size_t kPatternMinLength = 10;       // shorter buffers are never a formula
inline constexpr std::size_t kPatternMinLongLength = 20;   // polynomial and modular tests need this many
inline constexpr std::size_t kPatternWindow = 100;         // bytes inspected by most detectors and the builder
inline constexpr std::size_t kPatternRecursiveWindow = 50; // bytes inspected by the recursive detector
inline constexpr int kPatternRecursiveTolerance = 2;       // accepted deviation from the modular sum
inline constexpr std::size_t kPatternMinPeriod = 2;        // the periods a modular test tries
inline constexpr std::size_t kPatternMaxPeriod = 16;
inline constexpr double kModularMatchShare = 0.8;          // of floor(length / period) matches

// A buffer's entropy must exceed that of its differences by more than this for a hidden correlation.
inline constexpr double kHiddenCorrelationMargin = 0.5;

// Kolmogorov estimates (lower means more structure), the f32 values nearest to these decimals.
inline constexpr float kEstimateFormula = 0.2f;      // linear or recursive formula (any formula: plain analysis)
inline constexpr float kEstimateWeakFormula = 0.3f;  // polynomial or periodic formula (256-bit stage)
inline constexpr float kEstimateHidden = 0.4f;       // no formula, but a hidden correlation
inline constexpr float kEstimateRandom = 0.9f;       // no structure found

}  // namespace zarvin
