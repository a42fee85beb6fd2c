// Pipeline conditions and dispatch rules of the hybrid trial at their boundaries.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "trials/hybrid_rules.h"

namespace zarvin::hybrid {
namespace {

// Single-precision values next to the thresholds: 0.3f is 0.30000001..., 7.95f is 7.94999980...
const float k03 = 0.3f;
const float kBelow03 = std::nextafter(0.3f, 0.0f);
const float k02 = 0.2f;
const float kBelow02 = std::nextafter(0.2f, 0.0f);
const float k05 = 0.5f;
const float kBelow05 = std::nextafter(0.5f, 0.0f);
const float k06 = 0.6f;
const float kBelow06 = std::nextafter(0.6f, 0.0f);
const float k795 = 7.95f;
const float kAbove795 = std::nextafter(7.95f, 8.0f);

// Admitted fixed rows as letters in table order: D = Delta, R = RLE, d = Delta→RLE, r = RLE→Delta.
std::string admitted(const DataStats& s) {
  const char letters[] = {'D', 'R', 'd', 'r'};
  std::string out;
  for (std::size_t i = 0; i < kFixedRows.size(); ++i)
    if (pipeline_admitted(kFixedRows[i].pipeline, s)) out += letters[i];
  return out;
}

struct Case {
  const char* what;
  DataStats stats;
  const char* rows;
  Dispatch dispatch;
};

TEST(HybridRules, FixedRowsAndDispatch) {
  const Case cases[] = {
      // The four combinations of the trial's documented edge cases.
      {"corr 0.35 rep 0.25", {7.0f, 0.35f, 0.25f}, "Dd", Dispatch::kPureGzip},
      {"corr 0.25 rep 0.35", {7.0f, 0.25f, 0.35f}, "Rr", Dispatch::kRleGzip},
      {"corr 0.7 rep 0.5", {7.0f, 0.7f, 0.5f}, "DRdr", Dispatch::kDeltaRleGzip},
      {"corr 0.55 rep 0.1", {7.0f, 0.55f, 0.1f}, "D", Dispatch::kDeltaGzip},
      // Strict row tests on the widened statistic.
      {"corr = 0.3f", {7.0f, k03, 0.0f}, "D", Dispatch::kPureGzip},
      {"corr just below 0.3f", {7.0f, kBelow03, 0.0f}, "", Dispatch::kPureGzip},
      {"rep = 0.3f", {7.0f, 0.0f, k03}, "R", Dispatch::kRleGzip},
      {"rep just below 0.3f", {7.0f, 0.0f, kBelow03}, "", Dispatch::kPureGzip},
      {"rep = 0.2f behind corr 0.35", {7.0f, 0.35f, k02}, "Dd", Dispatch::kPureGzip},
      {"rep below 0.2f behind corr 0.35", {7.0f, 0.35f, kBelow02}, "D", Dispatch::kPureGzip},
      {"corr = 0.2f behind rep 0.35", {7.0f, k02, 0.35f}, "Rr", Dispatch::kRleGzip},
      {"corr below 0.2f behind rep 0.35", {7.0f, kBelow02, 0.35f}, "R", Dispatch::kRleGzip},
      // At-least dispatch tests: 7.95f is below 7.95 in double, the 0.5 test is single precision.
      {"entropy = 7.95f", {k795, 0.0f, 0.0f}, "", Dispatch::kPureGzip},
      {"entropy above 7.95f", {kAbove795, 0.0f, 0.0f}, "", Dispatch::kSkip},
      {"skip wins over every pipeline", {8.0f, 0.7f, 0.5f}, "DRdr", Dispatch::kSkip},
      {"corr = 0.5f", {7.0f, k05, 0.0f}, "D", Dispatch::kDeltaGzip},
      {"corr just below 0.5f", {7.0f, kBelow05, 0.0f}, "D", Dispatch::kPureGzip},
      {"corr = 0.6f rep = 0.3f", {7.0f, k06, k03}, "DRdr", Dispatch::kDeltaRleGzip},
      {"corr below 0.6f rep = 0.3f", {7.0f, kBelow06, k03}, "DRdr", Dispatch::kRleGzip},
      {"corr 0.6f rep below 0.3f", {7.0f, k06, kBelow03}, "Dd", Dispatch::kDeltaGzip},
      {"all zero", {0.0f, 0.0f, 0.0f}, "", Dispatch::kPureGzip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(admitted(c.stats), c.rows);
    EXPECT_EQ(select_dispatch(c.stats), c.dispatch);
  }
}

TEST(HybridRules, DispatchNamesTheWorkItRuns) {
  struct Row {
    Dispatch d;
    const char* name;
    std::optional<Pipeline> pipeline;
  };
  const Row rows[] = {
      {Dispatch::kSkip, "Non-Action (skip)", std::nullopt},
      {Dispatch::kDeltaRleGzip, "Delta→RLE→Gzip", Pipeline::kDeltaRle},
      {Dispatch::kRleGzip, "RLE→Gzip", Pipeline::kRle},
      {Dispatch::kDeltaGzip, "Delta→Gzip", Pipeline::kDelta},
      {Dispatch::kPureGzip, "Pure Gzip", Pipeline::kGzip},
  };
  for (const Row& r : rows) {
    EXPECT_STREQ(dispatch_name(r.d), r.name);
    EXPECT_EQ(dispatch_pipeline(r.d), r.pipeline) << r.name;
  }
}

TEST(HybridRules, MarkOnlyForStrictlyHigherRatio) {
  const float r0 = 2.0807f;
  EXPECT_FALSE(beats_baseline(r0 / r0));  // equal ratio: no mark
  EXPECT_FALSE(beats_baseline(std::nextafter(1.0f, 0.0f)));
  EXPECT_TRUE(beats_baseline(std::nextafter(1.0f, 2.0f)));
  EXPECT_FALSE(beats_baseline(1.0f / r0));  // a skipped data set keeps ratio 1.00
}

}  // namespace
}  // namespace zarvin::hybrid
