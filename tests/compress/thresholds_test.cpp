// Every threshold of the strategy and phase rules, just below, at and just above it (the
// neighbouring single-precision values), in both variants: a threshold moved by the
// smallest step changes a row. The analysis' variance window is pinned at its last byte.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "compress/analysis.h"
#include "compress/selection.h"

namespace zarvin {
namespace {

float below(float t) { return std::nextafter(t, -std::numeric_limits<float>::infinity()); }
float above(float t) { return std::nextafter(t, std::numeric_limits<float>::infinity()); }

// The f32 values on either side of a threshold that is compared in double.
float below_double(double t) {
  float f = static_cast<float>(t);
  while (static_cast<double>(f) >= t) f = below(f);
  return f;
}
float at_or_above_double(double t) {
  float f = static_cast<float>(t);
  while (static_cast<double>(f) < t) f = above(f);
  return f;
}

struct StrategyCase {
  std::string name;
  Variant variant;
  float entropy, correlation, repetition, compressibility;
  CompressionStrategy want;
};

// Statistics that reach only the rule under test; compressibility is set on its own so
// that each rule can be isolated (the analysis would derive it from the entropy).
std::vector<StrategyCase> strategy_cases() {
  const Variant d = Variant::kDefault, b = Variant::kBaseline;
  std::vector<StrategyCase> cases;
  const auto three = [&](const std::string& name, Variant v, float t, auto make, CompressionStrategy below_want,
                         CompressionStrategy at_want) {
    cases.push_back(make(name + " just below", v, below(t), below_want));
    cases.push_back(make(name + " at", v, t, at_want));
    cases.push_back(make(name + " just above", v, above(t), at_want));
  };
  const auto by_entropy = [](const std::string& n, Variant v, float x, CompressionStrategy w) {
    return StrategyCase{n, v, x, 0.0f, 0.0f, 0.0f, w};
  };
  const auto by_correlation = [](const std::string& n, Variant v, float x, CompressionStrategy w) {
    return StrategyCase{n, v, 3.0f, x, 0.0f, 0.625f, w};
  };
  const auto by_repetition = [](const std::string& n, Variant v, float x, CompressionStrategy w) {
    return StrategyCase{n, v, 3.0f, 0.0f, x, 0.625f, w};
  };
  const auto by_band = [](const std::string& n, Variant v, float x, CompressionStrategy w) {
    return StrategyCase{n, v, x, 0.0f, 0.0f, 0.1f, w};
  };
  const auto by_compressibility = [](const std::string& n, Variant v, float x, CompressionStrategy w) {
    // An entropy outside the default variant's band, so only the compressibility rule decides.
    return StrategyCase{n, v, 4.0f, 0.0f, 0.0f, x, w};
  };
  three("default: entropy 7.8 stores", d, 7.8f, by_entropy, GENTLE_STREAM, NONACTION);
  three("default: correlation 0.6", d, 0.6f, by_correlation, GENTLE_STREAM, FLOWING_RIVER);
  three("default: repetition 0.6", d, 0.6f, by_repetition, GENTLE_STREAM, REPEATED_WAVES);
  three("default: entropy band from 5.0", d, 5.0f, by_band, BALANCED_PATH, GENTLE_STREAM);
  three("default: compressibility 0.3", d, 0.3f, by_compressibility, BALANCED_PATH, GENTLE_STREAM);
  three("baseline: entropy 7.5 stores", b, 7.5f, by_entropy, BALANCED_PATH, NONACTION);
  three("baseline: correlation 0.7", b, 0.7f, by_correlation, GENTLE_STREAM, FLOWING_RIVER);
  three("baseline: repetition 0.6", b, 0.6f, by_repetition, GENTLE_STREAM, REPEATED_WAVES);
  three("baseline: compressibility 0.3", b, 0.3f, by_compressibility, BALANCED_PATH, GENTLE_STREAM);
  // The band ends where storing begins: just below 7.8 the band holds, and the baseline
  // variant has no band at all.
  cases.push_back({"baseline: no band at 6.0", b, 6.0f, 0.0f, 0.0f, 0.25f, BALANCED_PATH});
  return cases;
}

TEST(Thresholds, StrategyRules) {
  for (const StrategyCase& c : strategy_cases()) {
    DataCharacteristics d;
    d.entropy = c.entropy;
    d.correlation = c.correlation;
    d.repetition = c.repetition;
    d.compressibility = c.compressibility;
    EXPECT_EQ(select_strategy(d, c.variant), c.want) << c.name << " (" << c.entropy << ", " << c.correlation << ", "
                                                     << c.repetition << ", " << c.compressibility << ")";
  }
}

TEST(Thresholds, PhaseRules) {
  struct Case {
    std::string name;
    std::uint32_t current;
    float signal, trend;
    std::uint32_t want;
  };
  const float fall = -0.5f, rise = 0.5f;
  const Case cases[] = {
      {"emergency above 10: at", PLUCK, 10.0f, rise, PLUCK},
      {"emergency above 10: just above", PLUCK, above(10.0f), rise, EMERGENCY},
      {"lock below 1e-6: just below", SUSTAIN, below_double(1e-6), fall, LOCK},
      {"lock below 1e-6: at", SUSTAIN, at_or_above_double(1e-6), fall, FINE_TUNE},
      {"step up below 0.01: just below", SUSTAIN, below_double(0.01), fall, FINE_TUNE},
      {"step up below 0.01: at", SUSTAIN, at_or_above_double(0.01), fall, SUSTAIN},
      {"sustain below 0.1: just below", PLUCK, below_double(0.1), fall, SUSTAIN},
      {"sustain below 0.1: at", PLUCK, at_or_above_double(0.1), fall, PLUCK},
      {"step down above 0.1: just below", FINE_TUNE, below_double(0.1), rise, FINE_TUNE},
      {"step down above 0.1: just above", FINE_TUNE, at_or_above_double(0.1), rise, SUSTAIN},
  };
  for (const Case& c : cases) EXPECT_EQ(select_phase(c.current, c.signal, c.trend), c.want) << c.name;
}

// Bytes 0 and `high` alternating over `span` bytes from `from`, zeros elsewhere.
std::vector<std::uint8_t> alternating(std::size_t n, std::size_t from, std::size_t span, std::uint8_t high) {
  std::vector<std::uint8_t> b(n, 0);
  for (std::size_t i = from; i < from + span && i < n; i += 2) b[i] = high;
  return b;
}

TEST(Thresholds, VarianceSignal) {
  // Leaving emergency needs a signal (variance of the first 1000 bytes / 256) below 5:
  // 0/71 alternating gives 4.92, 0/72 gives 5.06.
  EXPECT_EQ(analyze_data(alternating(4000, 0, 4000, 71), EMERGENCY, Variant::kDefault).phase, PLUCK);
  EXPECT_EQ(analyze_data(alternating(4000, 0, 4000, 72), EMERGENCY, Variant::kDefault).phase, EMERGENCY);
  // The window ends after byte 999: wide bytes in 900..999 raise the signal above 10 (back
  // to emergency), the same bytes from 1000 on are not seen.
  EXPECT_EQ(analyze_data(alternating(4000, 900, 100, 255), PLUCK, Variant::kDefault).phase, EMERGENCY);
  EXPECT_NE(analyze_data(alternating(4000, 1000, 100, 255), PLUCK, Variant::kDefault).phase, EMERGENCY);
}

}  // namespace
}  // namespace zarvin
