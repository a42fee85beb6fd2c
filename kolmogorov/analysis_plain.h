// Kolmogorov analysis and compress / skip decision in plain arithmetic (single-precision
// entropy, double-precision thresholds).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "kolmogorov/pattern_constants.h"

namespace zarvin {

// Structure names of the analysis.
inline constexpr std::string_view kStructureLinear = "Linear (y=mx+b)";
inline constexpr std::string_view kStructurePolynomial = "Polynomial (quadratic+)";
inline constexpr std::string_view kStructureRecursive = "Recursive (Fibonacci-like)";
inline constexpr std::string_view kStructureModular = "Modular (periodic)";
inline constexpr std::string_view kStructureHidden = "Hidden correlation";
inline constexpr std::string_view kStructureRandom = "Truly random";

// Verdict of analyze_kolmogorov_complexity. structure_type views one of the constant,
// NUL-terminated names above.
struct KolmogorovAnalysis {
  float shannon_entropy = 0.0f;      // calculate_entropy of the buffer
  float kolmogorov_estimate = kEstimateRandom;
  bool is_structured = false;
  std::string_view structure_type = kStructureRandom;
};

// Runs the four detectors with their length guards (linear; polynomial from 20 bytes;
// recursive; modular from 20 bytes) and names the result after the last one that fired
// (estimate 0.2). When none fired, a buffer whose entropy minus 0.5 exceeds the entropy of
// its differences mod 256 is a "Hidden correlation" (0.4), anything else "Truly random"
// (0.9). The difference buffer is a heap scratch copy; when it cannot be allocated the
// verdict is "Truly random". An empty buffer is not read. Prints nothing; thread-safe.
[[nodiscard]] KolmogorovAnalysis analyze_kolmogorov_complexity(std::span<const std::uint8_t> data) noexcept;

// Analyses `data` once, prints its entropy, estimate, structure name and one decision line to
// standard output, and returns true (compress: structured, or entropy below 7.0) or false (skip).
bool should_compress_kolmogorov(std::span<const std::uint8_t> data) noexcept;

}  // namespace zarvin
