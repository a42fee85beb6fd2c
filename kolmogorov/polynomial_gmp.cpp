// Polynomial detector: a constant signed second difference over the window.
#include "kolmogorov/internal/polynomial_gmp.h"

#include <algorithm>

#include "common/gmp_number.h"
#include "kolmogorov/internal/detectors_gmp.h"

namespace zarvin {

// Takes four neighbouring bytes at a time, forms their three signed steps and compares the two
// second differences these give. Equality at each position makes the second difference constant
// over the window. For 0, 1, 4, 9 the steps are 1, 3, 5 and both second differences are 2. Squares
// stored as bytes fail once they wrap, at 225 followed by 0.
bool detect_polynomial_pattern_gmp(std::span<const std::uint8_t> data) noexcept {
  if (data.size() < kPatternMinLongLength) return false;
  const std::size_t n = std::min(data.size(), kPatternWindow);
  MpInteger older, middle, newer, second_before, second_now;
  for (std::size_t i = 3; i < n; ++i) {
    // Steps can be negative, so they need the signed setter and a signed long operand.
    mpz_set_si(older, static_cast<long>(data[i - 2]) - data[i - 3]);
    mpz_set_si(middle, static_cast<long>(data[i - 1]) - data[i - 2]);
    mpz_set_si(newer, static_cast<long>(data[i]) - data[i - 1]);
    mpz_sub(second_before, middle, older);
    mpz_sub(second_now, newer, middle);
    if (mpz_cmp(second_before, second_now) != 0) return false;
  }
  return true;
}

}  // namespace zarvin
