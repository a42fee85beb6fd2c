// Plain-arithmetic Kolmogorov analysis and the compress / skip decision.
#include "kolmogorov/analysis_plain.h"

#include <cstdio>
#include <optional>

#include "common/scratch.h"
#include "compress/delta.h"
#include "compress/statistics.h"
#include "kolmogorov/internal/detectors_plain.h"

namespace zarvin {
namespace {

constexpr float kLowEntropy = 7.0f;  // unstructured buffers below it are still compressed

// The entropy of the byte-to-byte differences mod 256 (byte 0 kept), or nullopt when the
// scratch copy cannot be allocated.
std::optional<float> delta_entropy(std::span<const std::uint8_t> data) noexcept {
  // Empty input returns before the allocation, so nullopt can only mean that the scratch copy
  // could not be had.
  if (data.empty()) return 0.0f;
  const Scratch delta = allocate_scratch(data.size());
  if (!delta) return std::nullopt;
  delta_encode(data, {delta.get(), data.size()});
  return calculate_entropy({delta.get(), data.size()});
}

}  // namespace

KolmogorovAnalysis analyze_kolmogorov_complexity(std::span<const std::uint8_t> data) noexcept {
  KolmogorovAnalysis a;
  a.shannon_entropy = calculate_entropy(data);
  const std::size_t len = data.size();

  bool fired = false;
  // The order of the calls below decides the name, since each hit overwrites the one before.
  // Twenty zero bytes pass all four detectors (for period 2, 18 matches against a threshold of 10
  // * 0.8 = 8), so the result ends up as the modular structure. Reordering the calls changes names
  // but not the estimate.
  auto test = [&](bool hit, std::string_view name) {
    if (!hit) return;
    fired = true;
    a.structure_type = name;  // a later detector renames the result
  };
  if (len >= kPatternMinLength) {
    test(detect_linear_pattern(data), kStructureLinear);
    if (len >= kPatternMinLongLength) test(detect_polynomial_pattern(data), kStructurePolynomial);
    test(detect_recursive_pattern(data), kStructureRecursive);
    if (len >= kPatternMinLongLength) test(detect_modular_pattern(data), kStructureModular);
  }
  if (fired) {
    a.kolmogorov_estimate = kEstimateFormula;
    a.is_structured = true;
    return a;
  }

  const std::optional<float> hd = delta_entropy(data);
  // hd is tested first, so a failed allocation falls through to the random verdict. The comparison
  // is strict: with an entropy of 8.0, a delta entropy of 7.4 counts as hidden correlation and one
  // of exactly 7.5 does not.
  if (hd && static_cast<double>(a.shannon_entropy) - kHiddenCorrelationMargin > static_cast<double>(*hd)) {
    a.structure_type = kStructureHidden;
    a.kolmogorov_estimate = kEstimateHidden;
    a.is_structured = true;
    return a;
  }
  a.structure_type = kStructureRandom;
  a.kolmogorov_estimate = kEstimateRandom;
  return a;
}

bool should_compress_kolmogorov(std::span<const std::uint8_t> data) noexcept {
  const KolmogorovAnalysis a = analyze_kolmogorov_complexity(data);
  std::printf("Shannon Entropy: %.2f bits/byte\n", static_cast<double>(a.shannon_entropy));
  std::printf("Kolmogorov Estimate: %.2f (lower = more structure)\n", static_cast<double>(a.kolmogorov_estimate));
  // A string_view is printed through an explicit precision, which printf requires to be an int,
  // hence the cast.
  std::printf("Structure Type: %.*s\n", static_cast<int>(a.structure_type.size()), a.structure_type.data());
  if (a.is_structured) {
    std::printf("✓ Low Kolmogorov complexity detected - COMPRESS despite entropy!\n");
    return true;
  }
  // Reached only by unstructured buffers, which includes those whose delta test could not run for
  // lack of memory; they are still compressed when their entropy is low. Exactly 7.0 is skipped.
  if (a.shannon_entropy < kLowEntropy) {
    std::printf("✓ Low Shannon entropy - Standard compression\n");
    return true;
  }
  std::printf("✗ High Kolmogorov complexity - Skip (truly random)\n");
  return false;
}

}  // namespace zarvin
