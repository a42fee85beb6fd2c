// Statistics and delta coding: worked values and the edge cases the thresholds depend on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "compress/delta.h"
#include "compress/statistics.h"

namespace zarvin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the byte statistics, the checksum and the delta coder against hand-worked values and
// against plain definitions written out in the tests. Inputs are built by repeating a unit, which
// must not be empty because the index is taken modulo its size, or drawn from rand() after a fixed
// seed so that a failure repeats. The delta tests encode first, check the differences, then decode
// back to the original.
Bytes pattern(std::size_t n, const Bytes& unit) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = unit[i % unit.size()];
  return out;
}

TEST(Statistics, EdgeCases) {
  struct Case {
    const char* name;
    Bytes data;
    float entropy, correlation, repetition;
  };
  Bytes all_values(256 * 3);
  for (std::size_t i = 0; i < all_values.size(); ++i) all_values[i] = static_cast<std::uint8_t>(i);
  // Zero stands in wherever a statistic has nothing to divide by: no bytes, no pairs, or no
  // variance. In the alternating row each of the 9 pairs joins opposite extremes, hence exactly
  // -1.
  const std::vector<Case> cases = {
      {"empty", {}, 0.0f, 0.0f, 0.0f},
      {"one byte", {0x41}, 0.0f, 0.0f, 0.0f},
      {"constant (no variance)", Bytes(1000, 0x41), 0.0f, 0.0f, 1.0f},
      {"two values alternating", pattern(10, {0, 255}), 1.0f, -1.0f, 0.0f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(calculate_entropy(c.data), c.entropy) << c.name;
    EXPECT_EQ(calculate_correlation(c.data), c.correlation) << c.name;
    EXPECT_EQ(calculate_repetition(c.data), c.repetition) << c.name;
  }
  EXPECT_EQ(calculate_entropy(all_values), 8.0f) << "every value equally often";
}

TEST(Statistics, RepeatingFourBytePattern) {
  const Bytes data = pattern(8192, {0xAA, 0xBB, 0xCC, 0xDD});
  EXPECT_EQ(calculate_entropy(data), 2.0f);
  EXPECT_NEAR(calculate_correlation(data), -0.19982f, 5e-6f);
  // Only equal neighbours count as repetition, so a repeating block of four different bytes scores
  // 0.
  EXPECT_EQ(calculate_repetition(data), 0.0f);
}

TEST(Statistics, RepetitionCountsNeighbourPairs) {
  // 3 equal pairs out of 5; a long input crosses the counting blocks.
  EXPECT_EQ(calculate_repetition(Bytes{1, 1, 2, 2, 2, 3}), 3.0f / 5.0f);
  Bytes long_run((3u << 20) + 5, 7);
  long_run[1u << 20] = 8;  // breaks two pairs at a block edge
  // There are size - 1 pairs, and the changed byte spoils the one before it and the one after it,
  // leaving size - 3 equal.
  EXPECT_EQ(calculate_repetition(long_run),
            static_cast<float>(long_run.size() - 3) / static_cast<float>(long_run.size() - 1));
}

// The fused pass gives both statistics bit for bit, also where the f32 mean's sum rounds
// (above 2^24) and for the shortest inputs.
TEST(Statistics, FusedNeighbourPassEqualsTheSingleRoutines) {
  srand(5);
  Bytes walk(300000);
  int v = 128;
  for (auto& b : walk) {
    v = std::clamp(v + rand() % 7 - 3, 0, 255);
    // About three quarters of the bytes are 255 - (v >> 1), which is at least 128, so the sum
    // reaches roughly 28.8 million or more, well past 2^24.
    b = static_cast<std::uint8_t>(rand() % 4 == 0 ? v : 255 - (v >> 1));
  }
  const std::vector<Bytes> inputs = {{}, {9}, {9, 9}, {0, 255}, pattern(10, {0, 255}), Bytes(5000, 0x41),
                                     pattern(8192, {0xAA, 0xBB, 0xCC, 0xDD}), walk};
  for (const Bytes& d : inputs) {
    const NeighbourStatistics s = calculate_correlation_and_repetition(d);
    EXPECT_EQ(s.correlation, calculate_correlation(d)) << d.size();
    EXPECT_EQ(s.repetition, calculate_repetition(d)) << d.size();
  }
}

TEST(Statistics, Checksum) {
  EXPECT_EQ(calculate_checksum(Bytes{}), 0u);
  // Worked through: 97 * 33 + 98 = 3299, then 3299 * 33 + 99 = 108966.
  EXPECT_EQ(calculate_checksum(Bytes{'a', 'b', 'c'}), 108966u);
  // The four-at-a-time loop must equal the byte-at-a-time definition, wrapping mod 2^64.
  srand(3);
  // 1001 is 250 groups of four plus one byte, so the tail is covered too.
  Bytes data(1001);
  for (auto& b : data) b = static_cast<std::uint8_t>(rand());
  std::uint64_t h = 0;
  for (std::uint8_t b : data) h = h * 33 + b;
  EXPECT_EQ(calculate_checksum(data), h);
}

TEST(Delta, WorkedVectorAndLengths) {
  const Bytes plain = {0x10, 0x12, 0x11};
  Bytes coded(3), back(3);
  delta_encode(plain, coded);
  EXPECT_EQ(coded, (Bytes{0x10, 0x02, 0xFF}));
  delta_decode(coded, back);
  EXPECT_EQ(back, plain);

  Bytes one = {0x99}, out = {0};
  delta_encode(one, out);
  EXPECT_EQ(out, one);
  delta_decode(one, out);
  EXPECT_EQ(out, one);
}

TEST(Delta, RoundTripsEveryTailLengthAndInPlace) {
  srand(11);
  for (std::size_t n : {2u, 7u, 8u, 9u, 15u, 16u, 17u, 1000u, 4099u}) {
    Bytes plain(n);
    for (auto& b : plain) b = static_cast<std::uint8_t>(rand());
    Bytes coded(n);
    delta_encode(plain, coded);
    for (std::size_t i = 1; i < n; ++i) ASSERT_EQ(coded[i], static_cast<std::uint8_t>(plain[i] - plain[i - 1])) << n;
    // Each output byte needs the decoded byte before it and the coded byte at its own place, so
    // the coded byte must be read before it is overwritten.
    delta_decode(coded, coded);  // in place
    EXPECT_EQ(coded, plain) << n;
  }
}

}  // namespace
}  // namespace zarvin
