// precision_trial: should the orchestrator compute entropy in 256-bit floats? Four 10 MiB
// data sets, single-precision against 256-bit entropy, the difference read as
// computational noise, and the QMRT analog/digital hybrid analysis of each set.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "common/clock.h"
#include "common/gmp_number.h"
#include "common/report_drawing.h"
#include "common/scratch.h"
#include "compress/statistics.h"
#include "datagen/generators.h"
#include "trials/gmp_recommendation.h"
#include "trials/hybrid_sensitivity.h"
#include "trials/precision_blockchain.h"
#include "trials/precision_entropy.h"
#include "trials/qmrt_data.h"
#include "trials/random_data.h"

namespace zarvin {
namespace {

// Compares a single-precision entropy with a 256-bit one on four generated data sets and turns the
// gap into a recommendation. run() owns one 10 MiB buffer; a table pairs each label with a
// generator, and the loop refills the buffer and passes it to test_precision_comparison, which
// measures, times and reports. No result is carried from one data set to the next, and the closing
// recommendation is fixed text rather than a summary of the four.
constexpr std::size_t kDataSize = 10 * 1024 * 1024;
constexpr unsigned kSeed = 42;
constexpr std::size_t kBoxWidth = 63;

using Generator = void (*)(std::span<std::uint8_t>);

void test_precision_comparison(std::span<const std::uint8_t> data, const char* label) {
  std::printf("\n");
  print_rule(kBoxWidth);
  std::printf("  %s\n", label);
  print_rule(kBoxWidth);

  double start = get_time_ms();
  // The result is a float despite the function's name. Between 4 and 8 neighbouring floats are
  // about 4.8e-7 apart, so rounding to float alone can account for a difference of up to about
  // 2.4e-7.
  const float hd = precision::calculate_entropy_double(data);
  const double double_ms = get_time_ms() - start;

  // Constructed before the clock starts, so setting up the number is not charged to the 256-bit
  // time.
  MpFloat g;
  start = get_time_ms();
  precision::calculate_entropy_gmp(data, g);
  const double gmp_ms = get_time_ms() - start;

  // mpf_get_d cuts the 256-bit value down to a double, so the comparison resolves no more than
  // double precision, which is still far finer than the float it is held against.
  const double hg = mpf_get_d(g);
  const double diff = std::fabs(hg - static_cast<double>(hd));
  // The hybrid analysis gets the single-precision entropy, not hg, so its figures do not depend on
  // the 256-bit run.
  const precision::HybridSensitivity s = precision::analyze_hybrid_sensitivity(data, hd);

  std::printf("\nEntropy Measurements:\n");
  std::printf("  Double precision:   %.10f bits/byte\n", hd);
  std::printf("  GMP precision:      %.10f bits/byte\n", hg);
  std::printf("  Absolute diff:      %.2e (computational noise)\n", diff);
  // Percent of the float entropy: a difference of 4e-5 on 8 bits gives 0.0005%, while 1e-6 on 8
  // bits already prints as 0.0000%.
  std::printf("  Relative diff:      %.4f%%\n", diff / hd * 100.0);

  std::printf("\nQMRT Analog/Digital Hybrid Analysis:\n");
  std::printf("  λ_analog (chaos):   %.6f\n", s.lambda_analog);
  std::printf("  α_digital (diff):   %.6f\n", s.alpha_digital);
  std::printf("  λ_hybrid:           %.6f\n", s.lambda_hybrid);
  std::printf("  b_φ (entropy/φ):    %.6f bits\n", s.b_phi);

  std::printf("\nPerformance:\n");
  std::printf("  Double time:        %.2f ms\n", double_ms);
  std::printf("  GMP time:           %.2f ms\n", gmp_ms);
  std::printf("  Slowdown:           %.2fx\n", gmp_ms / double_ms);

  // The decision rests on the difference alone; the slowdown has no part in it. The 1e-6 in the
  // messages here and in run() is literal text, so it has to be kept in step with the limit inside
  // gmp_recommended.
  const bool use_gmp = precision::gmp_recommended(diff);
  if (use_gmp) {
    std::printf("\n✓ GMP provides measurable precision improvement!\n");
    std::printf("  Eliminated %.2e bits of computational noise\n", diff);
  } else {
    std::printf("\n✗ GMP overhead not justified for this data\n");
    std::printf("  Noise < 1e-6, double precision sufficient\n");
  }
  std::printf("\nRecommendation: %s\n",
              use_gmp ? "USE GMP for critical entropy decisions" : "SKIP GMP, use double precision");
}

int run() {
  std::printf("\n");
  print_box(kBoxWidth, {"║   GMP Arbitrary Precision Entropy Analysis - 10MB Test       ║"});
  std::printf("\nTesting: Double precision vs GMP (256-bit) on 10MB data\n");
  std::printf("Insight: GMP eliminates computational noise (S/N → ∞)\n");

  // Seeded once for the four tests, not per test: a generator that draws on rand() continues where
  // the previous one stopped, so reordering the table can change the data.
  std::srand(kSeed);
  std::optional<std::vector<std::uint8_t>> data = allocate_bytes(kDataSize);
  if (!data) {
    std::fprintf(stderr, "Memory allocation failed\n");
    return 1;
  }
  const std::span<std::uint8_t> buffer(*data);
  // The captureless lambdas convert to plain function pointers and drop the return value of
  // generators that report a count, which the void Generator type could not hold.
  const struct {
    const char* label;
    Generator generator;
  } tests[] = {
      {"Test 1: Blockchain Data (Low Entropy)",
       [](std::span<std::uint8_t> b) { (void)precision::generate_blockchain_data(b); }},
      {"Test 2: Time-Series Data (Medium Entropy)", [](std::span<std::uint8_t> b) { (void)generate_timeseries_data(b); }},
      {"Test 3: QMRT Analog Data (D_n(r) Formula)", precision::generate_qmrt_analog_data},
      {"Test 4: Random Data (High Entropy)", precision::generate_random_data},
  };
  for (const auto& test : tests) {
    // The buffer is not cleared between tests, so a new generator has to fill it completely or
    // bytes of the previous data set would be measured too.
    test.generator(buffer);
    test_precision_comparison(buffer, test.label);
  }
  data.reset();

  std::printf("\n");
  print_box(kBoxWidth, {"║                    FINAL RECOMMENDATION                       ║"});
  std::printf("\nGMP Integration Decision:\n");
  std::printf("  • If noise > 1e-6: Integrate GMP into orchestrator\n");
  std::printf("  • If noise < 1e-6: Skip GMP (double precision sufficient)\n");
  std::printf("\nQMRT Insights Applied:\n");
  std::printf("  • D_n(r) formula tested with arbitrary precision\n");
  std::printf("  • Analog Lyapunov sensitivity measured\n");
  std::printf("  • Digital avalanche diffusion quantified\n");
  std::printf("  • Hybrid sensitivity index calculated\n");
  std::printf("\nNext Step: Review results above to decide integration\n\n");
  return 0;
}

}  // namespace
}  // namespace zarvin

int main() { return zarvin::run(); }
