// Phase rules, both variants' strategy rules and the analysis that feeds them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "compress/analysis.h"
#include "compress/selection.h"
#include "compress/statistics.h"

namespace zarvin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs the phase rules, the strategy rules and the buffer analysis over tables of inputs and
// expected results. Some tests pass hand-made numbers straight to the selection functions; others
// start from bytes, let analyze_data measure them and set the phase, and may hand the result to
// select_strategy. Both calls need the same variant, because the variants choose by different
// rules.
TEST(SelectPhase, RuleTable) {
  struct Case {
    std::uint32_t current;
    float signal, trend;
    std::uint32_t want;
  };
  // The sign of the trend can decide: at signal 0.5, phase 3 goes back to 2 on +0.5 but stays on
  // -0.5, and signal 0 takes phase 1 to 4 only while the trend falls. The current phase matters
  // too: 0.05 falling moves 1 to 2 but leaves 0 alone.
  const Case cases[] = {
      {0, 12.0f, -0.5f, 0}, {2, 12.0f, +0.5f, 0}, {1, 0.0f, -0.5f, 4},  {1, 0.05f, -0.5f, 2},
      {2, 0.005f, -0.5f, 3}, {3, 0.005f, -0.5f, 3}, {3, 0.5f, +0.5f, 2}, {3, 0.5f, -0.5f, 3},
      {1, 0.5f, +0.5f, 1},  {4, 0.0f, -0.5f, 4},   {0, 0.005f, -0.5f, 1}, {0, 0.05f, -0.5f, 0},
      {4, 0.5f, +0.5f, 3},  {1, 0.0f, +0.5f, 1},
      {2, NAN, -0.5f, 2},   // a NaN signal matches no rule
  };
  for (const Case& c : cases)
    EXPECT_EQ(select_phase(c.current, c.signal, c.trend), c.want)
        << c.current << " " << c.signal << " " << c.trend;
}

TEST(SelectStrategy, BothVariantsRules) {
  struct Case {
    float entropy, correlation, repetition;
    CompressionStrategy default_variant, baseline_variant;
  };
  // Rule order matters as well as the limits. The first row is high in all three statistics, and
  // entropy wins. With correlation and repetition both 0.6, the default variant takes correlation
  // first, while the baseline needs 0.7 there and falls through to repetition. NaN fails the
  // comparisons and lands on the fallback.
  const Case cases[] = {
      {8.0f, 0.9f, 0.9f, NONACTION, NONACTION},
      {7.8f, 0.0f, 0.0f, NONACTION, NONACTION},
      {7.6f, 0.0f, 0.0f, GENTLE_STREAM, NONACTION},   // 5.0 <= entropy < 7.8 band
      {7.5f, 0.0f, 0.0f, GENTLE_STREAM, NONACTION},
      {7.4f, 0.65f, 0.0f, FLOWING_RIVER, BALANCED_PATH},
      {3.0f, 0.7f, 0.0f, FLOWING_RIVER, FLOWING_RIVER},
      {3.0f, 0.6f, 0.6f, FLOWING_RIVER, REPEATED_WAVES},
      {3.0f, 0.0f, 0.6f, REPEATED_WAVES, REPEATED_WAVES},
      {6.0f, 0.2f, 0.1f, GENTLE_STREAM, BALANCED_PATH},  // compressibility 0.25
      {5.6f, 0.0f, 0.0f, GENTLE_STREAM, GENTLE_STREAM},  // compressibility exactly 0.3
      {4.9f, 0.0f, 0.0f, GENTLE_STREAM, GENTLE_STREAM},
      {NAN, NAN, NAN, BALANCED_PATH, BALANCED_PATH},
  };
  for (const Case& c : cases) {
    DataCharacteristics d;
    d.entropy = c.entropy;
    d.correlation = c.correlation;
    d.repetition = c.repetition;
    // Tied to the entropy as in the analysis: 4.9 gives 0.3875, above the 0.3 limit, and 7.4 gives
    // 0.075, below it.
    d.compressibility = 1.0f - 0.125f * c.entropy;
    EXPECT_EQ(select_strategy(d, Variant::kDefault), c.default_variant) << c.entropy << " " << c.correlation;
    EXPECT_EQ(select_strategy(d, Variant::kBaseline), c.baseline_variant) << c.entropy << " " << c.correlation;
  }
}

TEST(SelectionNames, TablesAndFallback) {
  EXPECT_STREQ(strategy_name(FLOWING_RIVER), "Flowing River");
  EXPECT_STREQ(strategy_name(BALANCED_PATH), "Balanced Path");
  EXPECT_STREQ(strategy_name(5), "Unknown");
  EXPECT_STREQ(phase_name(FINE_TUNE), "Fine Tune");
  EXPECT_STREQ(phase_name(0xFFFFFFFFu), "Unknown");
  EXPECT_EQ(PHASE_TABLE[EMERGENCY].k / PHASE_TABLE[EMERGENCY].gamma, 12.5);
}

TEST(AnalyzeData, SmallBuffers) {
  struct Case {
    const char* name;
    Bytes data;
    Variant variant;
    std::uint32_t current, want_phase;
    CompressionStrategy want_strategy;
  };
  // Empty and one-byte buffers have no neighbour pair, so repetition is 0 and the strategy follows
  // from compressibility 1.0. Ten equal bytes have 9 equal pairs of 9, and repetition 1.0 passes
  // the 0.6 limit before compressibility is considered.
  const Case cases[] = {
      {"empty, default keeps the phase", {}, Variant::kDefault, 2, 2, GENTLE_STREAM},
      {"empty, default leaves emergency on the NaN signal", {}, Variant::kDefault, 0, 0, GENTLE_STREAM},
      {"empty, baseline locks", {}, Variant::kBaseline, 3, LOCK, GENTLE_STREAM},
      {"one byte, default from emergency", {0x41}, Variant::kDefault, 0, PLUCK, GENTLE_STREAM},
      {"one byte, default rising trend", {0x41}, Variant::kDefault, 1, PLUCK, GENTLE_STREAM},
      {"ten 0x41, default", Bytes(10, 0x41), Variant::kDefault, 0, PLUCK, REPEATED_WAVES},
      {"ten 0x41, baseline", Bytes(10, 0x41), Variant::kBaseline, 1, LOCK, REPEATED_WAVES},
      {"1000 x 0x41", Bytes(1000, 0x41), Variant::kDefault, 0, PLUCK, REPEATED_WAVES},
  };
  for (const Case& c : cases) {
    const DataCharacteristics d = analyze_data(c.data, c.current, c.variant);
    EXPECT_EQ(d.phase, c.want_phase) << c.name;
    EXPECT_EQ(select_strategy(d, c.variant), c.want_strategy) << c.name;
    EXPECT_EQ(d.compressibility, 1.0f - 0.125f * d.entropy) << c.name;
  }
  const DataCharacteristics empty = analyze_data({}, 0, Variant::kDefault);
  EXPECT_EQ(empty.entropy, 0.0f);
  EXPECT_EQ(empty.correlation, 0.0f);
  EXPECT_EQ(empty.repetition, 0.0f);
  EXPECT_EQ(empty.compressibility, 1.0f);
}

TEST(AnalyzeData, FourBytePatternBaseline) {
  Bytes data(8192);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0xAA + 0x11 * (i % 4));
  const DataCharacteristics d = analyze_data(data, PLUCK, Variant::kBaseline);
  EXPECT_EQ(d.entropy, 2.0f);
  // Around the mean, in units of 0x11, the values are -1.5, -0.5, 0.5 and 1.5. A full cycle of
  // pairs gives -1 over 5, or -0.2; the 8191 pairs lack the last step from 0xDD back to 0xAA,
  // which makes it -2045.75 / 10237.75.
  EXPECT_NEAR(d.correlation, -0.19982f, 5e-6f);
  EXPECT_EQ(d.repetition, 0.0f);
  EXPECT_EQ(d.compressibility, 0.75f);
  EXPECT_EQ(d.phase, PLUCK);
  EXPECT_EQ(select_strategy(d, Variant::kBaseline), GENTLE_STREAM);
}

TEST(AnalyzeData, VarianceSignalDecidesThePhase) {
  // Wide bytes in the first 1000 give a large variance signal: emergency stays, and from
  // pluck the signal above 10 falls back to emergency.
  Bytes wide(4000, 0);
  for (std::size_t i = 0; i < 1000; i += 2) wide[i] = 255;  // variance 16256.25, signal ~63.5
  EXPECT_EQ(analyze_data(wide, EMERGENCY, Variant::kDefault).phase, EMERGENCY);
  EXPECT_EQ(analyze_data(wide, PLUCK, Variant::kDefault).phase, EMERGENCY);
  // The same bytes beyond the window do not count.
  Bytes late(4000, 0);
  // The first 1000 bytes are all zero, so the signal is 0 and emergency is left. Measured over all
  // 4000 bytes it would be about 59.5, and the phase would stay.
  for (std::size_t i = 1000; i < 4000; i += 2) late[i] = 255;
  EXPECT_EQ(analyze_data(late, EMERGENCY, Variant::kDefault).phase, PLUCK);
}

// The mean of the three statistics over the first `chunks` 256 KiB chunks.
DataCharacteristics chunk_mean(const Bytes& data, std::size_t chunks) {
  // Summed in single precision in chunk order and divided once at the end, since the caller
  // compares for exact equality and another order could round differently.
  float e = 0, c = 0, r = 0;
  for (std::size_t k = 0; k < chunks; ++k) {
    const std::span<const std::uint8_t> chunk(data.data() + k * kSampleChunk, kSampleChunk);
    e += calculate_entropy(chunk);
    c += calculate_correlation(chunk);
    r += calculate_repetition(chunk);
  }
  const float n = static_cast<float>(chunks);
  DataCharacteristics d;
  d.entropy = e / n;
  d.correlation = c / n;
  d.repetition = r / n;
  return d;
}

TEST(AnalyzeData, SamplingOfLargeBuffers) {
  srand(9);
  Bytes data(10u << 20);
  // The noise range grows by one value every 256 KiB, from 2 values in the first chunk to 9 in the
  // eighth, so averaging the wrong number of chunks shifts the result.
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>((i >> 12) + (rand() % ((i >> 18) + 2)));
  struct Case {
    std::size_t len, chunks;  // chunks 0: measured whole
  };
  // Up to 1 MiB is measured whole. One byte more switches to whole 256 KiB chunks, dropping the
  // odd byte: 4 chunks here, 6 for 1.5 MiB, and 8 rather than 40 for 10 MiB.
  for (const Case c : {Case{1u << 20, 0}, Case{(1u << 20) + 1, 4}, Case{10u << 20, 8}, Case{(1u << 20) * 3 / 2, 6}}) {
    const std::span<const std::uint8_t> view(data.data(), c.len);
    const DataCharacteristics got = analyze_data(view, PLUCK, Variant::kDefault);
    DataCharacteristics want;
    if (c.chunks == 0) {
      want.entropy = calculate_entropy(view);
      want.correlation = calculate_correlation(view);
      want.repetition = calculate_repetition(view);
    } else {
      want = chunk_mean(data, c.chunks);
    }
    EXPECT_EQ(got.entropy, want.entropy) << c.len;
    EXPECT_EQ(got.correlation, want.correlation) << c.len;
    EXPECT_EQ(got.repetition, want.repetition) << c.len;
  }
  // The baseline variant always measures the whole buffer.
  const std::span<const std::uint8_t> big(data.data(), (1u << 20) + 1);
  EXPECT_EQ(analyze_data(big, PLUCK, Variant::kBaseline).entropy, calculate_entropy(big));
}

}  // namespace
}  // namespace zarvin
