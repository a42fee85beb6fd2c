// The plain-arithmetic analysis: its six outcomes and the printed decision.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "kolmogorov/analysis_plain.h"
#include "tests/kolmogorov/sequences.h"

namespace zarvin {
namespace {

using test::Bytes;

struct Outcome {
  std::string name;
  Bytes data;
  std::string_view structure;
  float estimate;
  bool structured;
};

TEST(AnalysisPlain, Outcomes) {
  // The two cycle cases sit on both sides of a length-dependent threshold: at 1680 bytes the best
  // count is 84 matches against floor(1680 / 16) * 0.8 = 84, which is not above it, so the same
  // data no longer counts as modular.
  const std::vector<Outcome> cases = {
      {"empty", {}, kStructureRandom, 0.9f, false},
      // Too short for the detectors; the differences (0x41, then zeros) have entropy 0.5.
      {"nine equal bytes", Bytes(9, 0x41), kStructureRandom, 0.9f, false},
      {"0..14", test::linear(15, 1), kStructureLinear, 0.2f, true},
      // Linear and polynomial both fire; the later one names the result.
      {"0, 3, .., 57", test::linear(20, 3), kStructurePolynomial, 0.2f, true},
      // The step jumps at the first wrap; the constant differences are a hidden correlation.
      {"7i mod 256", test::linear(1000), kStructureHidden, 0.4f, true},
      {"Fibonacci", test::fibonacci(1000), kStructureRecursive, 0.2f, true},
      {"cycle of 8, 1000 bytes", test::cycle8(1000), kStructureModular, 0.2f, true},
      {"cycle of 8, 1680 bytes", test::cycle8(1680), kStructureRandom, 0.9f, false},
      {"random walk", test::random_walk(1000), kStructureHidden, 0.4f, true},
      {"random", test::random_bytes(1000, 12345), kStructureRandom, 0.9f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const KolmogorovAnalysis a = analyze_kolmogorov_complexity(c.data);
    EXPECT_EQ(a.structure_type, c.structure);
    // Compared exactly, without a tolerance: the estimate is expected to be one of the fixed
    // values 0.2f, 0.4f or 0.9f.
    EXPECT_EQ(a.kolmogorov_estimate, c.estimate);
    EXPECT_EQ(a.is_structured, c.structured);
  }
}

// Returns what the decision prints and hands the decision itself back through `compress`. gtest
// allows one stdout capture at a time, so the call must stay between the two capture functions.
std::string decision_of(const Bytes& data, bool& compress) {
  testing::internal::CaptureStdout();
  compress = should_compress_kolmogorov(data);
  return testing::internal::GetCapturedStdout();
}

TEST(AnalysisPlain, DecisionReport) {
  bool compress = false;
  EXPECT_EQ(decision_of({}, compress),
            "Shannon Entropy: 0.00 bits/byte\n"
            "Kolmogorov Estimate: 0.90 (lower = more structure)\n"
            "Structure Type: Truly random\n"
            "✓ Low Shannon entropy - Standard compression\n");
  EXPECT_TRUE(compress);

  // Entropy 7.12 alone would speak against compressing; the detected structure overrides it.
  EXPECT_EQ(decision_of(test::fibonacci(1000), compress),
            "Shannon Entropy: 7.12 bits/byte\n"
            "Kolmogorov Estimate: 0.20 (lower = more structure)\n"
            "Structure Type: Recursive (Fibonacci-like)\n"
            "✓ Low Kolmogorov complexity detected - COMPRESS despite entropy!\n");
  EXPECT_TRUE(compress);

  EXPECT_EQ(decision_of(test::random_bytes(1000, 12345), compress),
            "Shannon Entropy: 7.80 bits/byte\n"
            "Kolmogorov Estimate: 0.90 (lower = more structure)\n"
            "Structure Type: Truly random\n"
            "✗ High Kolmogorov complexity - Skip (truly random)\n");
  // `compress` still holds true from the Fibonacci call, so this also shows that a refusal writes
  // the flag.
  EXPECT_FALSE(compress);
}

TEST(AnalysisPlain, EntropyOfExactlySevenIsSkipped) {
  // 128 even values, 8 times each, shuffled: p = 1/128 exactly, so the entropy is exactly 7.
  Bytes data;
  for (int rep = 0; rep < 8; ++rep) {
    for (int v = 0; v < 256; v += 2) data.push_back(static_cast<std::uint8_t>(v));
  }
  // In order, the bytes would climb in steady steps of 2, which is structure; the shuffle leaves
  // only the value counts.
  std::shuffle(data.begin(), data.end(), std::mt19937(5));
  const KolmogorovAnalysis a = analyze_kolmogorov_complexity(data);
  ASSERT_EQ(a.shannon_entropy, 7.0f);
  // std::shuffle may order the bytes differently in another standard library, so the missing
  // structure is checked before the decision is made to rest on entropy alone.
  ASSERT_FALSE(a.is_structured);
  bool compress = true;
  decision_of(data, compress);
  // The entropy limit is strict: without structure, 7.0 already means skip.
  EXPECT_FALSE(compress);
}

}  // namespace
}  // namespace zarvin
