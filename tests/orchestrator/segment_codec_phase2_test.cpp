// Segment codec with the pattern stage: pattern records only where they regenerate the whole
// segment, raw copies where deflate does not shrink it, and a decoder that expands a record
// only to exactly the expected length.
#include <gtest/gtest.h>

#include <string>

#include "kolmogorov/analysis_gmp.h"
#include "orchestrator/driver.h"
#include "orchestrator/internal/segment_entropy.h"
#include "orchestrator/package.h"
#include "tests/orchestrator/codec_helpers.h"
#include "tests/orchestrator/fixtures.h"

namespace zarvin::test {
namespace {

constexpr std::size_t kSegment = 524288;

// The configuration of zarvin_orch_phase2, the one with the pattern stage.
const SegmentCodecOptions& options() { return kPhase2Segments; }

Bytes sevens(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(7 * i);
  return b;
}

Bytes fibonacci(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = i < 2 ? 1 : static_cast<std::uint8_t>(b[i - 1] + b[i - 2]);
  return b;
}

Bytes periodic(std::size_t n) {
  const std::uint8_t cycle[] = {1, 2, 3, 5, 8, 13, 21, 34};
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = cycle[i % 8];
  return b;
}

// A walk of steps -3..3 (never 0) modulo 256: every value about equally often, but its
// differences hold little information, the hidden correlation of the pattern stage.
Bytes wandering(std::size_t n) {
  const Bytes r = noise(n, 3);
  Bytes b(n);
  std::uint8_t v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const int step = r[i] % 6 < 3 ? r[i] % 6 - 3 : r[i] % 6 - 2;
    v = static_cast<std::uint8_t>(v + step);
    b[i] = v;
  }
  return b;
}

TEST(PhaseTwoCodec, LinearSegmentBecomesASevenByteRecord) {
  struct Case {
    std::size_t n;
    Bytes payload;  // empty: declined
  };
  const std::vector<Case> cases = {
      {kSegment, {0x01, 0x00, 0x07, 0x00, 0x00, 0x08, 0x00}},
      {351, {0x01, 0x00, 0x07, 0x5F, 0x01, 0x00, 0x00}},
      {350, {}},  // 7 bytes are not below 2 % of 350
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const Bytes input = sevens(c.n);
    const Encoded e = encode_segment(input, options());
    if (c.payload.empty()) {
      EXPECT_EQ(e.result, c.n);
      continue;
    }
    EXPECT_EQ(e.payload, c.payload);
    EXPECT_EQ(decode_segment(e.payload, c.n, options()), input);
  }
}

// The staircase opens with 1,024 equal bytes, so the linear detector fires with step 0; and
// a linear segment changed past its first 100 bytes still looks linear. Neither record
// regenerates its segment: both are declined and the segment comes back whole.
TEST(PhaseTwoCodec, DeclinesRecordsThatDoNotRegenerateTheSegment) {
  Bytes altered = sevens(kSegment);
  altered[4000] ^= 0x55;
  const std::vector<std::pair<std::string, Bytes>> cases = {{"staircase", staircase(kSegment)},
                                                            {"altered linear", altered}};
  for (const auto& [name, input] : cases) {
    SCOPED_TRACE(name);
    ASSERT_EQ(analyze_kolmogorov_complexity_gmp(input).pattern_type, PATTERN_LINEAR);
    const Encoded e = encode_segment(input, options());
    EXPECT_EQ(e.result, kSegment);
    const auto package = compress_concurrent(input, kSegment, false, options());
    ASSERT_NE(package, nullptr);
    EXPECT_NE(package->segment_types[0], SEGMENT_ZARVIN);
    EXPECT_EQ(decompress_concurrent(*package, options()), input);
  }
}

TEST(PhaseTwoCodec, HandsBackWhatDeflateCannotShrink) {
  struct Case {
    std::string name;
    Bytes input;
  };
  const std::vector<Case> cases = {
      {"random", noise(kSegment)},
      {"short text-like", text_like(37)},  // the gzip member is longer than the segment
      {"one byte", {0x42}},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Encoded e = encode_segment(c.input, options());
    EXPECT_EQ(e.result, c.input.size());
    EXPECT_EQ(e.payload, c.input);
  }
}

// Below entropy 7.8 the pattern stage is not asked; a hidden correlation above it takes a
// marked delta payload. Every outcome comes back exactly.
TEST(PhaseTwoCodec, RoundTripsTheDeflatedOutcomes) {
  struct Case {
    std::string name;
    Bytes input;
    Seen seen;
  };
  const std::vector<Case> cases = {
      {"fibonacci", fibonacci(kSegment), Seen::kPlain},
      {"zeros", Bytes(kSegment, 0), Seen::kRle},
      {"sparse noise", sparse_noise(kSegment), Seen::kRle},
      {"stepped ramp", stepped_ramp(kSegment), Seen::kDeltaRle},
      {"triangle", triangle(kSegment), Seen::kDelta},
      {"text-like", text_like(kSegment), Seen::kPlain},
      {"hidden correlation", wandering(kSegment), Seen::kDelta},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Encoded e = encode_segment(c.input, options());
    EXPECT_EQ(seen_outcome(e, c.input.size()), c.seen);
    EXPECT_EQ(decode_segment(e.payload, c.input.size(), options()), c.input);
  }
  const Bytes hidden = wandering(kSegment);
  ASSERT_GE(segment_entropy(hidden, options().entropy), 7.8f);
  const KolmogorovResult k = analyze_kolmogorov_complexity_gmp(hidden);
  EXPECT_EQ(k.pattern_type, PATTERN_NONE);
  EXPECT_TRUE(k.has_structure);
}

TEST(PhaseTwoCodec, DecodesRecordsOnlyToTheExpectedLength) {
  const Bytes linear7 = {0x01, 0x00, 0x07, 0x64, 0x00, 0x00, 0x00};  // 100 bytes of 7 i
  const Bytes modular = {0x04, 0x03, 0x0A, 0x0B, 0x0C, 0x09, 0x00, 0x00, 0x00};
  struct Case {
    std::string name;
    Bytes payload;
    std::size_t expected;
    std::size_t result;
    Bytes output;
  };
  const std::vector<Case> cases = {
      {"linear record", linear7, 100, 100, sevens(100)},
      {"recursive record", {0x03, 0x01, 0x01, 0x0A, 0x00, 0x00, 0x00}, 10, 10, fibonacci(10)},
      {"modular record", modular, 9, 9, {10, 11, 12, 10, 11, 12, 10, 11, 12}},
      {"record longer than the segment", linear7, 99, 0, {}},
      {"record shorter than the segment", linear7, 101, 0, {}},
      {"modular record cut short", Bytes(modular.begin(), modular.end() - 1), 9, 0, {}},
      {"polynomial code", {0x02, 0x00, 0x07, 0x64, 0x00, 0x00, 0x00}, 100, 0, {}},
      {"six bytes starting with 1 are raw bytes", {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, 6, 6,
       {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t written = 0;
    EXPECT_EQ(decode_segment(c.payload, c.expected, options(), &written), c.output);
    EXPECT_EQ(written, c.result);
  }
}

// Linear, Fibonacci, periodic and random segments: the linear one is kept as its 7-byte
// record, the two of low entropy take the deflate chains, the random one is stored.
TEST(PhaseTwoCodec, PackageOfPatternSegments) {
  const Bytes input = concat({sevens(kSegment), fibonacci(kSegment), periodic(kSegment), noise(kSegment)});
  const auto package = compress_concurrent(input, kSegment, false, options());
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(package->segment_types[0], SEGMENT_ZARVIN);
  EXPECT_EQ(package->segment_sizes[0], 7u);
  EXPECT_NE(package->segment_types[1], SEGMENT_STORED);
  EXPECT_NE(package->segment_types[2], SEGMENT_STORED);
  EXPECT_EQ(package->segment_types[3], SEGMENT_STORED);
  EXPECT_EQ(decompress_concurrent(*package, options()), input);

  // A record that lies about its length fails the package.
  Bytes lying = package->data;
  lying[18 + 5 * 4 + 3] ^= 0x01;
  EXPECT_FALSE(decompress_concurrent(lying, options()).has_value());
}

}  // namespace
}  // namespace zarvin::test
