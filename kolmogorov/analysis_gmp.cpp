// Kolmogorov analysis of the 256-bit stage. Compiled into both variants of the stage;
// ZARVIN_PATTERN_POLYNOMIAL selects the variant with the polynomial step.
#include "kolmogorov/analysis_gmp.h"

#include "common/entropy_gmp.h"
#include "common/scratch.h"
#include "compress/delta.h"
#include "kolmogorov/internal/detectors_gmp.h"
#include "kolmogorov/internal/polynomial_gmp.h"

namespace zarvin {
namespace {

#if defined(ZARVIN_PATTERN_POLYNOMIAL)
constexpr bool kPolynomialStep = true;
#else
constexpr bool kPolynomialStep = false;
#endif

}  // namespace

bool pattern_stage_has_polynomial_step() noexcept { return kPolynomialStep; }

KolmogorovResult analyze_kolmogorov_complexity_gmp(std::span<const std::uint8_t> data) noexcept {
  if (data.empty()) return {PATTERN_NONE, false, 0.0f, kEstimateRandom};
  return analyze_kolmogorov_complexity_gmp(data, calculate_entropy_gmp(data));
}

KolmogorovResult analyze_kolmogorov_complexity_gmp(std::span<const std::uint8_t> data, float h) noexcept {
  if (data.empty()) return {PATTERN_NONE, false, 0.0f, kEstimateRandom};
  const std::size_t len = data.size();

  if (len >= kPatternMinLength) {
    if (detect_linear_pattern_gmp(data)) return {PATTERN_LINEAR, true, h, kEstimateFormula};
    if (detect_recursive_pattern_gmp(data)) return {PATTERN_RECURSIVE, true, h, kEstimateFormula};
    if (len >= kPatternMinLongLength) {
      // Outside a template the discarded branch is not odr-used, so the variant without
      // the step needs no definition of the polynomial detector.
      if constexpr (kPolynomialStep) {
        if (detect_polynomial_pattern_gmp(data)) return {PATTERN_POLYNOMIAL, true, h, kEstimateWeakFormula};
      }
      if (detect_modular_pattern_gmp(data)) return {PATTERN_MODULAR, true, h, kEstimateWeakFormula};
    }
  }

  const Scratch delta = allocate_scratch(len);
  if (!delta) return {PATTERN_NONE, false, h, kEstimateRandom};
  delta_encode(data, {delta.get(), len});
  const float hd = calculate_entropy_gmp({delta.get(), len});

  if (static_cast<double>(h) - kHiddenCorrelationMargin > static_cast<double>(hd)) {
    return {PATTERN_NONE, true, h, kEstimateHidden};
  }
  return {PATTERN_NONE, false, h, kEstimateRandom};
}

}  // namespace zarvin
