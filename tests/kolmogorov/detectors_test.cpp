// Both detector families: length guards, the recursive tolerance, and where the plain and
// the 256-bit rules part ways.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kolmogorov/internal/detectors_gmp.h"
#include "kolmogorov/internal/detectors_plain.h"
#include "tests/kolmogorov/sequences.h"

namespace zarvin {
namespace {

using test::Bytes;
using Detector = std::function<bool(std::span<const std::uint8_t>)>;

struct Boundary {
  std::string name;
  Detector detect;
  Bytes (*make)(std::size_t);
  std::size_t min_length;  // shortest length that may fire
};

Bytes ramp(std::size_t n) { return test::linear(n, 3); }
Bytes constant(std::size_t n) { return Bytes(n, 0x41); }

TEST(Detectors, LengthGuards) {
  const std::vector<Boundary> cases = {
      {"plain linear", detect_linear_pattern, ramp, 10},
      {"plain recursive", detect_recursive_pattern, test::fibonacci, 10},
      {"plain polynomial", detect_polynomial_pattern, ramp, 20},
      {"plain modular", detect_modular_pattern, constant, 20},
      {"gmp linear", detect_linear_pattern_gmp, ramp, 10},
      {"gmp recursive", detect_recursive_pattern_gmp, test::fibonacci, 10},
      {"gmp modular", detect_modular_pattern_gmp, constant, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.detect(c.make(c.min_length - 1)));
    EXPECT_TRUE(c.detect(c.make(c.min_length)));
    EXPECT_TRUE(c.detect(c.make(80)));
  }
}

// Fibonacci with one byte moved by `delta` at `index`.
Bytes fibonacci_with(std::size_t index, int delta) {
  Bytes b = test::fibonacci(200);
  b[index] = static_cast<std::uint8_t>(b[index] + delta);
  return b;
}

TEST(Detectors, RecursiveToleratesTwo) {
  struct Case {
    std::size_t index;
    int delta;
    bool fires;
  };
  const std::vector<Case> cases = {
      {30, +2, true}, {30, -2, true}, {30, +3, false}, {30, -3, false},
      {2, +2, true},  {49, -3, false},  // last byte inspected
      {50, +100, true},                 // beyond the first 50 bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index << " delta " << c.delta);
    const Bytes b = fibonacci_with(c.index, c.delta);
    EXPECT_EQ(detect_recursive_pattern(b), c.fires);
    EXPECT_EQ(detect_recursive_pattern_gmp(b), c.fires);
  }
}

TEST(Detectors, RecursiveComparesWithoutWrap) {
  // The modular sum is 255 at index 2; a 0 there is off by 255, not by 1.
  Bytes b = test::fibonacci(40);
  b[0] = 200;
  b[1] = 55;
  for (std::size_t i = 2; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(b[i - 1] + b[i - 2]);
  ASSERT_EQ(b[2], 255);
  EXPECT_TRUE(detect_recursive_pattern(b));
  b[2] = 0;
  for (std::size_t i = 3; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(b[i - 1] + b[i - 2]);
  EXPECT_FALSE(detect_recursive_pattern(b));
  EXPECT_FALSE(detect_recursive_pattern_gmp(b));
}

TEST(Detectors, PlainLinearStopsAtTheFirstWrap) {
  // 7 * 36 = 252 is the last value before the step turns into -249.
  EXPECT_TRUE(detect_linear_pattern(test::linear(37)));
  EXPECT_FALSE(detect_linear_pattern(test::linear(38)));
  EXPECT_FALSE(detect_linear_pattern(test::linear(1000)));
  // The 256-bit detector takes its steps modulo 256.
  EXPECT_TRUE(detect_linear_pattern_gmp(test::linear(1000)));
  EXPECT_TRUE(detect_linear_pattern_gmp(Bytes(30, 0x99)));
  Bytes broken = test::linear(1000);
  broken[99] ^= 1;
  EXPECT_FALSE(detect_linear_pattern_gmp(broken));
  broken[99] ^= 1;
  broken[100] ^= 1;  // outside the window
  EXPECT_TRUE(detect_linear_pattern_gmp(broken));
}

TEST(Detectors, PlainPolynomialComparesStepsTwoApart) {
  EXPECT_TRUE(detect_polynomial_pattern(test::linear(20, 3)));
  Bytes alternating(40);
  for (std::size_t i = 1; i < alternating.size(); ++i) {
    alternating[i] = static_cast<std::uint8_t>(alternating[i - 1] + (i % 2 ? 1 : 4));
  }
  EXPECT_TRUE(detect_polynomial_pattern(alternating));
  EXPECT_FALSE(detect_linear_pattern(alternating));
}

TEST(Detectors, PlainModularThresholdGrowsWithTheLength) {
  // Period 8 fails at 1000 bytes (92 matches, threshold 100); period 16 passes (84 > 49.6).
  EXPECT_TRUE(detect_modular_pattern(test::cycle8(1000)));
  // 84 matches against floor(len / 16) * 0.8: 83.2 at 1679 bytes, 84 at 1680.
  EXPECT_TRUE(detect_modular_pattern(test::cycle8(1679)));
  EXPECT_FALSE(detect_modular_pattern(test::cycle8(1680)));
  // The 256-bit detector's threshold uses the window, not the length.
  EXPECT_TRUE(detect_modular_pattern_gmp(test::cycle8(10000)));
}

// 100 distinct bytes with a run alternating two values over [10, 42) (30 matches at lag 2,
// 28 at lag 4) and a run cycling four values over [60, 60 + run4) (run4 - 4 more at lag 4).
Bytes two_runs(std::size_t run4) {
  Bytes b(100);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i);
  for (std::size_t i = 10; i < 42; ++i) b[i] = static_cast<std::uint8_t>(250 + i % 2);
  for (std::size_t i = 60; i < 60 + run4; ++i) b[i] = static_cast<std::uint8_t>(240 + i % 4);
  return b;
}

TEST(Detectors, GmpModularBestPeriod) {
  EXPECT_FALSE(detect_modular_pattern_gmp(test::random_bytes(100)));
  EXPECT_FALSE(detect_modular_pattern_gmp(test::linear(100, 1)));  // no period matches at all
  // Lags 2 and 4 tie at 30: the smaller period stays and 30 is not above floor(100/2) * 0.8.
  EXPECT_FALSE(detect_modular_pattern_gmp(two_runs(6)));
  // One more match makes 4 the best period: 31 > floor(100/4) * 0.8.
  EXPECT_TRUE(detect_modular_pattern_gmp(two_runs(7)));
}

}  // namespace
}  // namespace zarvin
