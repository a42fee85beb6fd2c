// The analog/digital hybrid measures at their size limits and on alternating 00/FF bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "compress/statistics.h"
#include "trials/hybrid_sensitivity.h"

namespace zarvin::precision {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr double kLn10 = 2.302585092994046;
constexpr double kLog2E = 1.4426950408889634;

Bytes alternating(std::size_t n) {
  Bytes d(n);
  for (std::size_t i = 0; i < n; ++i) d[i] = i % 2 ? 0xFF : 0x00;
  return d;
}

Bytes ramp(std::size_t n) {
  Bytes d(n);
  for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(i * 7);
  return d;
}

TEST(AnalogLyapunov, NeedsAThousandBytesAndUsesTheFirstTenth) {
  EXPECT_EQ(calculate_analog_lyapunov(ramp(999)), 0.0);
  // 99 zeros, one 7, then a ramp: the first 100 bytes differ from the first 99 and 101.
  Bytes d = ramp(1000);
  std::fill(d.begin(), d.begin() + 99, 0);
  d[99] = 7;
  const float tenth = calculate_entropy(std::span(d).first(100));
  const float difference = calculate_entropy(d) - tenth;
  EXPECT_EQ(calculate_analog_lyapunov(d), std::fabs(static_cast<double>(difference) / 3.0) / kLn10);
  EXPECT_GT(calculate_analog_lyapunov(d), 0.0);
}

TEST(DigitalAvalanche, SizeLimitsAndWindow) {
  EXPECT_EQ(calculate_digital_avalanche(alternating(255)), 0.0);
  EXPECT_EQ(calculate_digital_avalanche(alternating(256)), 1.0);
  EXPECT_EQ(calculate_digital_avalanche(Bytes(256, 0x5C)), 0.0);
  // 0x00 → 0x01 → 0x00 ...: one bit of eight flips.
  Bytes low(300);
  for (std::size_t i = 0; i < low.size(); ++i) low[i] = i % 2;
  EXPECT_EQ(calculate_digital_avalanche(low), 0.125);
  // Only the first 10,000 bytes count: a repeat at index 10,000 changes nothing.
  Bytes longer = alternating(20000);
  longer[10000] = longer[9999];
  EXPECT_EQ(calculate_digital_avalanche(longer), 1.0);
}

TEST(HybridSensitivity, Bands) {
  // 1 to 255 bytes: only b_φ, the entropy in nats.
  for (std::size_t n : {std::size_t{1}, std::size_t{255}}) {
    const Bytes d = ramp(n);
    const HybridSensitivity s = analyze_hybrid_sensitivity(d);
    EXPECT_EQ(s.lambda_analog, 0.0);
    EXPECT_EQ(s.alpha_digital, 0.0);
    EXPECT_EQ(s.lambda_hybrid, 0.0);
    EXPECT_EQ(s.b_phi, static_cast<double>(calculate_entropy(d)) / kLog2E) << n;
  }
  // 256 to 999 bytes: the avalanche terms without the analog one.
  const HybridSensitivity mid = analyze_hybrid_sensitivity(alternating(999));
  EXPECT_EQ(mid.lambda_analog, 0.0);
  EXPECT_EQ(mid.alpha_digital, 1.0);
  EXPECT_DOUBLE_EQ(mid.lambda_hybrid, std::log(3.0));
  // Alternating 00/FF over 10,000 bytes: α = 1, λ_hybrid = λ_analog + ln 3, b_φ = 3 × nats.
  const Bytes alt = alternating(10000);
  const HybridSensitivity s = analyze_hybrid_sensitivity(alt);
  EXPECT_EQ(s.alpha_digital, 1.0);
  EXPECT_EQ(s.lambda_analog, calculate_analog_lyapunov(alt));
  EXPECT_DOUBLE_EQ(s.lambda_hybrid, s.lambda_analog + std::log(3.0));
  EXPECT_DOUBLE_EQ(s.b_phi, 3.0 * (1.0 / kLog2E));
  EXPECT_EQ(analyze_hybrid_sensitivity({}).b_phi, 0.0);
}

// A caller that hands in the whole buffer's entropy gets every figure bit for bit.
TEST(HybridSensitivity, GivenWholeEntropyChangesNothing) {
  Bytes d = ramp(5000);
  for (std::size_t i = 0; i < d.size(); i += 3) d[i] = static_cast<std::uint8_t>(d[i] ^ (i >> 4));
  const HybridSensitivity a = analyze_hybrid_sensitivity(d);
  const HybridSensitivity b = analyze_hybrid_sensitivity(d, calculate_entropy(d));
  EXPECT_EQ(a.lambda_analog, b.lambda_analog);
  EXPECT_EQ(a.alpha_digital, b.alpha_digital);
  EXPECT_EQ(a.lambda_hybrid, b.lambda_hybrid);
  EXPECT_EQ(a.b_phi, b.b_phi);
  EXPECT_GT(a.lambda_analog, 0.0);
}

}  // namespace
}  // namespace zarvin::precision
