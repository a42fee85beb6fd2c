// The polynomial detector, present only in the variant of the stage with that step.
#include <gtest/gtest.h>

#include "kolmogorov/internal/polynomial_gmp.h"
#include "tests/kolmogorov/sequences.h"

namespace zarvin {
namespace {

using test::Bytes;

Bytes triangular(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * (i - 1) / 2);
  return b;
}

TEST(PolynomialGmp, ConstantSecondDifference) {
  EXPECT_FALSE(detect_polynomial_pattern_gmp(triangular(19)));
  EXPECT_TRUE(detect_polynomial_pattern_gmp(triangular(20)));
  // 23 * 22 / 2 = 253 is the last value before the wrap; the differences are not modular.
  EXPECT_TRUE(detect_polynomial_pattern_gmp(triangular(24)));
  EXPECT_FALSE(detect_polynomial_pattern_gmp(triangular(25)));
  EXPECT_TRUE(detect_polynomial_pattern_gmp(test::linear(20, 3)));
  EXPECT_FALSE(detect_polynomial_pattern_gmp(test::fibonacci(100)));
  // Only the first 100 bytes are judged.
  Bytes flat(300, 9);
  flat[100] = 0;
  EXPECT_TRUE(detect_polynomial_pattern_gmp(flat));
  flat[99] = 0;
  EXPECT_FALSE(detect_polynomial_pattern_gmp(flat));
}

}  // namespace
}  // namespace zarvin
