// The segment codec's thresholds on either side, with every program's options: the entropy at which a
// segment is copied raw (or, with the pattern stage, offered to the pattern stage), the share
// of equal neighbours that takes the RLE branch, and the last inflated byte the decoder
// looks at for a run marker in a member without an outcome mark.
#include <gtest/gtest.h>

#include <string>

#include "compress/delta.h"
#include "compress/deflate_wrappers.h"
#include "compress/rle_stream.h"
#include "compress/statistics.h"
#include "orchestrator/internal/segment_chains.h"
#include "orchestrator/internal/segment_entropy.h"
#include "tests/orchestrator/codec_helpers.h"
#include "tests/orchestrator/configurations.h"
#include "tests/orchestrator/fixtures.h"

namespace zarvin::test {
namespace {

class Thresholds : public EveryConfiguration {};
ZARVIN_EVERY_CONFIGURATION(Thresholds);

// `k` byte values equally often in a fixed shuffled order, repeated: entropy log2(k)
// exactly, no equal neighbours, no correlation.
Bytes equally_often(unsigned k, std::size_t rounds) {
  Bytes order(k);
  for (unsigned i = 0; i < k; ++i) order[i] = static_cast<std::uint8_t>(i);
  const Bytes r = noise(k, 19);
  for (unsigned i = k - 1; i > 0; --i) std::swap(order[i], order[r[i] % (i + 1)]);
  Bytes b;
  for (std::size_t j = 0; j < rounds; ++j) b.insert(b.end(), order.begin(), order.end());
  return b;
}

TEST_P(Thresholds, RawCopyEntropy) {
  // 222 values: 7.794 bits, just below 7.8; 223 values: 7.801, just above.
  const Bytes below = equally_often(222, 20), above = equally_often(223, 20);
  ASSERT_LT(segment_entropy(below, options().entropy), 7.8f);
  ASSERT_GT(segment_entropy(below, options().entropy), 7.79f);
  ASSERT_GE(static_cast<double>(segment_entropy(above, options().entropy)), 7.8);
  ASSERT_LT(segment_entropy(above, options().entropy), 7.81f);
  const Encoded low = encode_segment(below, options()), high = encode_segment(above, options());
  // Below: the chains run (plain, as nothing repeats), also with the pattern stage.
  EXPECT_EQ(seen_outcome(low, below.size()), Seen::kPlain);
  EXPECT_EQ(decode_segment(low.payload, below.size(), options()), below);
  // Above: a raw copy; the pattern stage is asked, which finds no formula
  // in the shuffled order and hands the segment back, or deflates its differences.
  const Seen seen = seen_outcome(high, above.size());
  if (options().pattern_stage)
    EXPECT_TRUE(seen == Seen::kRawCopy || seen == Seen::kDelta);
  else
    EXPECT_EQ(seen, Seen::kRawCopy);
}

// 1001 bytes with exactly `repeats` equal neighbours among 1000 pairs.
Bytes with_repeats(std::size_t repeats) {
  const Bytes r = noise(1001, 23);
  Bytes b(1001);
  b[0] = r[0];
  for (std::size_t i = 1; i < b.size(); ++i) {
    const bool repeat = (i - 1) * repeats / 1000 != i * repeats / 1000;
    b[i] = repeat ? b[i - 1] : static_cast<std::uint8_t>(b[i - 1] + 1 + r[i] % 200);
  }
  return b;
}

TEST_P(Thresholds, RleRepetition) {
  struct Case {
    std::size_t repeats;
    bool rle;
  };
  for (const Case c : {Case{299, false}, Case{300, true}, Case{301, true}}) {
    SCOPED_TRACE(c.repeats);
    const Bytes data = with_repeats(c.repeats);
    ASSERT_EQ(calculate_repetition(data), static_cast<float>(c.repeats) / 1000.0f);
    ASSERT_LT(calculate_correlation(data), 0.5f);
    const SegmentOutcome o = choose_deflate_outcome(data);
    EXPECT_EQ(o == SegmentOutcome::kRle || o == SegmentOutcome::kDeltaRle, c.rle);
  }
}

// An unmarked member of a stream-RLE coding whose first run token starts at `marker_at`:
// the decoder takes it for delta + RLE only when the marker lies in the first 1000
// inflated bytes, and otherwise returns the inflated bytes as they are.
TEST_P(Thresholds, RunMarkerProbe) {
  for (std::size_t marker_at : {std::size_t{998}, std::size_t{999}, std::size_t{1000}}) {
    SCOPED_TRACE(marker_at);
    Bytes coding(marker_at);
    for (std::size_t i = 0; i < coding.size(); ++i) coding[i] = static_cast<std::uint8_t>(1 + i % 2);
    const Bytes run = {0xFF, 5, 7}, tail = {9, 8, 9};
    coding.insert(coding.end(), run.begin(), run.end());
    coding.insert(coding.end(), tail.begin(), tail.end());
    Bytes decoded(coding.size() + 2);
    ASSERT_EQ(stream_rle::rle_decode(coding, decoded), decoded.size());
    delta_decode(decoded, decoded);
    Bytes member(2 * coding.size() + 64);
    member.resize(gzip_compress_internal(coding, member));
    ASSERT_FALSE(marked_outcome(member));

    std::size_t result = 0;
    const Bytes out = decode_segment(member, decoded.size(), options(), &result);
    if (marker_at < 1000) {
      EXPECT_EQ(result, decoded.size());
      EXPECT_EQ(out, decoded);
    } else {
      EXPECT_EQ(result, coding.size());
      EXPECT_EQ(out, coding);
    }
  }
}

}  // namespace
}  // namespace zarvin::test
