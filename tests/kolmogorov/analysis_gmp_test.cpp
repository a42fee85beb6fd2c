// The 256-bit analysis. Built against both variants of the stage; ZARVIN_TEST_POLYNOMIAL
// tells which one this binary links.
#include <gtest/gtest.h>

#include <string>

#include "common/entropy_gmp.h"
#include "kolmogorov/analysis_gmp.h"
#include "tests/kolmogorov/sequences.h"

namespace zarvin {
namespace {

using test::Bytes;

struct Outcome {
  std::string name;
  Bytes data;
  PatternType type;
  bool structured;
  float estimate;
};

// i * (i - 1) / 2: a constant second difference, which only the polynomial step sees.
Bytes triangular(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * (i - 1) / 2);
  return b;
}

constexpr bool kPolynomial = ZARVIN_TEST_POLYNOMIAL;

TEST(AnalysisGmp, Outcomes) {
  ASSERT_EQ(pattern_stage_has_polynomial_step(), kPolynomial);
  const std::vector<Outcome> cases = {
      {"7i mod 256", test::linear(10000), PATTERN_LINEAR, true, 0.2f},
      {"constant", Bytes(30, 0x77), PATTERN_LINEAR, true, 0.2f},
      {"Fibonacci", test::fibonacci(10000), PATTERN_RECURSIVE, true, 0.2f},
      // Recursive fails at index 8 (1 against 55); period 8 is the best period.
      {"cycle of 8", test::cycle8(10000), PATTERN_MODULAR, true, 0.3f},
      {"triangular", triangular(20),  // the recursive test fails at index 7
       kPolynomial ? PATTERN_POLYNOMIAL : PATTERN_NONE, kPolynomial, kPolynomial ? 0.3f : 0.9f},
      {"triangular, 19 bytes", triangular(19), PATTERN_NONE, false, 0.9f},
      // Linear and recursive are tested before the polynomial step.
      {"0, 3, .., 57", test::linear(20, 3), PATTERN_LINEAR, true, 0.2f},
      {"random walk", test::random_walk(10000), PATTERN_NONE, true, 0.4f},
      {"random", test::random_bytes(10000), PATTERN_NONE, false, 0.9f},
      {"empty", {}, PATTERN_NONE, false, 0.9f},
      {"nine equal bytes", Bytes(9, 0x41), PATTERN_NONE, false, 0.9f},
      // Below 20 bytes the modular test does not run.
      {"cycle of 8, 19 bytes", test::cycle8(19), PATTERN_NONE, false, 0.9f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KolmogorovResult r = analyze_kolmogorov_complexity_gmp(c.data);
    EXPECT_EQ(r.pattern_type, c.type);
    EXPECT_EQ(r.has_structure, c.structured);
    EXPECT_EQ(r.kolmogorov_estimate, c.estimate);
    EXPECT_EQ(r.shannon_entropy, calculate_entropy_gmp(c.data));
  }
}

}  // namespace
}  // namespace zarvin
