// Plain-arithmetic pattern detectors.
#include "kolmogorov/internal/detectors_plain.h"

#include <algorithm>
#include <cstdlib>

namespace zarvin {
namespace {

// Signed result in -255..255: from 250 to 4 it is -246, not 10. The linear and polynomial
// detectors rely on this to treat a wrap as a break in the sequence.
int diff(std::uint8_t from, std::uint8_t to) noexcept { return static_cast<int>(to) - static_cast<int>(from); }

}  // namespace

bool detect_linear_pattern(std::span<const std::uint8_t> data) noexcept {
  if (data.size() < kPatternMinLength) return false;
  const std::size_t n = std::min(data.size(), kPatternWindow);
  const int step = diff(data[0], data[1]);
  for (std::size_t i = 2; i < n; ++i) {
    if (diff(data[i - 1], data[i]) != step) return false;
  }
  return true;
}

bool detect_polynomial_pattern(std::span<const std::uint8_t> data) noexcept {
  if (data.size() < kPatternMinLongLength) return false;
  const std::size_t n = std::min(data.size(), kPatternWindow);
  for (std::size_t i = 3; i < n; ++i) {
    // Comparing with the step two back forms two independent chains, one over the odd positions
    // and one over the even ones. 10, 13, 18, 21, 26 has steps 3, 5, 3, 5 and passes.
    if (diff(data[i - 1], data[i]) != diff(data[i - 3], data[i - 2])) return false;
  }
  return true;
}

bool detect_recursive_pattern(std::span<const std::uint8_t> data) noexcept {
  if (data.size() < kPatternMinLength) return false;
  const std::size_t n = std::min(data.size(), kPatternRecursiveWindow);
  for (std::size_t i = 2; i < n; ++i) {
    const std::uint8_t sum = static_cast<std::uint8_t>(data[i - 2] + data[i - 1]);
    // The sum is already wrapped to a byte, but its distance to the actual byte is not: a sum of
    // 255 followed by 0 gives 255 and fails.
    if (std::abs(diff(sum, data[i])) > kPatternRecursiveTolerance) return false;
  }
  return true;
}

bool detect_modular_pattern(std::span<const std::uint8_t> data) noexcept {
  const std::size_t len = data.size();
  if (len < kPatternMinLongLength) return false;
  const std::size_t n = std::min(len, kPatternWindow);
  // The first period over its threshold ends the search. For 1000 bytes alternating between two
  // values, period 2 has 98 matches against 500 * 0.8 = 400, but period 16 also fits and has 84
  // against 62 * 0.8 = 49.6, so the result is true.
  for (std::size_t p = kPatternMinPeriod; p <= kPatternMaxPeriod; ++p) {
    std::size_t matches = 0;
    for (std::size_t k = p; k < n; ++k) matches += data[k] == data[k - p];
    // The matches come from the window, the threshold from the whole length.
    if (static_cast<double>(matches) > static_cast<double>(len / p) * kModularMatchShare) return true;
  }
  return false;
}

}  // namespace zarvin
