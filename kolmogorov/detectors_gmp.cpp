// Linear, recursive and modular detectors of the 256-bit stage.
#include "kolmogorov/internal/detectors_gmp.h"

#include <algorithm>

#include "common/gmp_number.h"

namespace zarvin {
namespace {

// The subtraction is done in int and may be negative; the cast to a byte brings it back into
// 0..255. From 250 to 4 the int result is -246 and the returned step is 10, so a ramp that wraps
// keeps its step.
unsigned long step_mod256(std::uint8_t from, std::uint8_t to) noexcept {
  return static_cast<std::uint8_t>(to - from);
}

}  // namespace

bool detect_linear_pattern_gmp(std::span<const std::uint8_t> data) noexcept {
  if (data.size() < kPatternMinLength) return false;
  const std::size_t n = std::min(data.size(), kPatternWindow);
  MpInteger step, current;
  mpz_set_ui(step, step_mod256(data[0], data[1]));
  for (std::size_t i = 2; i < n; ++i) {
    mpz_set_ui(current, step_mod256(data[i - 1], data[i]));
    if (mpz_cmp(current, step) != 0) return false;
  }
  return true;
}

bool detect_recursive_pattern_gmp(std::span<const std::uint8_t> data) noexcept {
  if (data.size() < kPatternMinLength) return false;
  const std::size_t n = std::min(data.size(), kPatternRecursiveWindow);
  MpInteger actual, expected, error;
  for (std::size_t i = 2; i < n; ++i) {
    mpz_set_ui(actual, data[i]);
    // The byte cast wraps the sum before it enters GMP: 200 + 100 = 300 becomes 44, so with a
    // tolerance of 2 the next byte may be 42 to 46.
    mpz_set_ui(expected, static_cast<std::uint8_t>(data[i - 2] + data[i - 1]));
    mpz_sub(error, actual, expected);
    const long e = mpz_get_si(error);
    if (e > kPatternRecursiveTolerance || e < -kPatternRecursiveTolerance) return false;
  }
  return true;
}

bool detect_modular_pattern_gmp(std::span<const std::uint8_t> data) noexcept {
  if (data.size() < kPatternMinLongLength) return false;
  const std::size_t n = std::min(data.size(), kPatternWindow);
  std::size_t best_period = 0;
  std::size_t best_matches = 0;
  // With at least 20 bytes in the window, even the largest period of 16 leaves four pairs to
  // compare.
  for (std::size_t p = kPatternMinPeriod; p <= kPatternMaxPeriod; ++p) {
    std::size_t matches = 0;
    for (std::size_t k = p; k < n; ++k) matches += data[k] == data[k - p];
    if (matches > best_matches) {  // strictly more: on a tie the smaller period stays
      best_matches = matches;
      best_period = p;
    }
  }
  // best_period is still 0 when nothing matched, so this return must stay ahead of the division by
  // it.
  if (best_matches == 0) return false;
  // Only the period with the most matches is judged; a longer one with fewer matches is not tried
  // against its own lower threshold. For a window of 100 and period 4 the threshold is 25 * 0.8 =
  // 20, so 21 matches pass and 20 do not.
  return static_cast<double>(best_matches) > static_cast<double>(n / best_period) * kModularMatchShare;
}

}  // namespace zarvin
