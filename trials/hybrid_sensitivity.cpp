// Analog/digital sensitivity measures of the precision trial.
#include "trials/hybrid_sensitivity.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "trials/precision_entropy.h"

namespace zarvin::precision {
namespace {

// Rates how much a buffer's entropy and neighbouring bits vary, and combines both into two
// indices. The overloads without an entropy argument compute it and pass it on, so the combined
// analysis counts the whole buffer once and uses the value for both the analog term and b_phi. A
// buffer too short for a measure gives 0 for it.
constexpr double kLn10 = 2.302585092994046;
constexpr double kLog2E = 1.4426950408889634;
constexpr double kLyapunovDivisor = 3.0;
constexpr std::size_t kLyapunovFraction = 10;  // the short window is the first tenth

}  // namespace

double calculate_analog_lyapunov(std::span<const std::uint8_t> data) noexcept {
  // Checked before the call below, so a short buffer costs no entropy pass.
  if (data.size() < kLyapunovMinBytes) return 0.0;
  return calculate_analog_lyapunov(data, calculate_entropy_double(data));
}

double calculate_analog_lyapunov(std::span<const std::uint8_t> data, float whole) noexcept {
  if (data.size() < kLyapunovMinBytes) return 0.0;
  const float tenth = calculate_entropy_double(data.first(data.size() / kLyapunovFraction));
  const float difference = whole - tenth;
  // Entropies of 7.5 and 6.0 give 1.5 / 3 = 0.5, then 0.5 / 2.3026, about 0.217.
  return std::fabs(static_cast<double>(difference) / kLyapunovDivisor) / kLn10;
}

double calculate_digital_avalanche(std::span<const std::uint8_t> data) noexcept {
  if (data.size() < kAvalancheMinBytes) return 0.0;
  const std::size_t m = std::min(data.size(), kAvalancheWindow);
  std::uint64_t flipped = 0;
  for (std::size_t i = 1; i < m; ++i) flipped += std::popcount(static_cast<unsigned>(data[i] ^ data[i - 1]));
  // m is at least 256 here, so the divisor is never zero. Alternating 0x00 and 0xff flips all 8
  // bits per pair and gives 1.
  return static_cast<double>(flipped) / (8.0 * static_cast<double>(m - 1));
}

HybridSensitivity analyze_hybrid_sensitivity(std::span<const std::uint8_t> data) noexcept {
  return analyze_hybrid_sensitivity(data, calculate_entropy_double(data));
}

HybridSensitivity analyze_hybrid_sensitivity(std::span<const std::uint8_t> data, float whole_entropy) noexcept {
  HybridSensitivity s{};
  s.lambda_analog = calculate_analog_lyapunov(data, whole_entropy);
  s.alpha_digital = calculate_digital_avalanche(data);
  // Lies between 1 and 3 because the share is between 0 and 1, so the logarithm below is never
  // negative.
  const double spread = 1.0 + 2.0 * s.alpha_digital;
  s.lambda_hybrid = s.lambda_analog + std::log(spread);
  s.b_phi = (static_cast<double>(whole_entropy) / kLog2E) * spread;
  return s;
}

}  // namespace zarvin::precision
