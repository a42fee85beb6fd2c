// Segment codec without the pattern stage, in both entropy precisions: chain choice at its thresholds,
// round trips through every outcome and length, and the decoder's handling of foreign bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "compress/deflate_wrappers.h"
#include "compress/delta.h"
#include "compress/rle_stream.h"
#include "compress/statistics.h"
#include "orchestrator/internal/segment_chains.h"
#include "orchestrator/internal/segment_entropy.h"
#include "tests/orchestrator/codec_helpers.h"
#include "tests/orchestrator/configurations.h"
#include "tests/orchestrator/fixtures.h"

namespace zarvin::test {
namespace {

constexpr std::size_t kSegment = 524288;

// The configurations without the pattern stage.
class SegmentCodec : public EveryConfiguration {};
INSTANTIATE_TEST_SUITE_P(Programs, SegmentCodec,
                         ::testing::Values(kProgramSegmentOptions[0], kProgramSegmentOptions[1]), configuration_name);

Bytes gzip(const Bytes& data, int os_code = kGzipDefaultOsCode) {
  Bytes out(2 * data.size() + 64);
  out.resize(gzip_compress_internal(data, out, os_code));
  return out;
}

// Eleven-byte fixtures whose statistics sit exactly at the thresholds: repetition 3/10
// (the f32 0.3 that, widened, takes the RLE branch), correlations 29/100, 21/70 (= f32 0.3),
// 49/100 and 49/98 (= 0.5), all with exact integer sums.
TEST_P(SegmentCodec, ChoosesTheChainAtItsThresholds) {
  struct Case {
    std::string name;
    Bytes data;
    float repetition, correlation;
    SegmentOutcome outcome;
    Seen seen;
  };
  const std::vector<Case> cases = {
      {"r 0.3, c 0.29", {2, 2, 8, 10, 10, 4, 10, 10, 9, 7, 5}, 0.3f, 0.29f, SegmentOutcome::kRle, Seen::kRle},
      {"r 0.3, c 0.3", {7, 2, 2, 2, 6, 7, 4, 9, 9, 6, 1}, 0.3f, 0.3f, SegmentOutcome::kDeltaRle, Seen::kDeltaRle},
      {"r 0, c 0.49", {8, 9, 3, 7, 4, 2, 5, 7, 11, 12, 9}, 0.0f, 0.49f, SegmentOutcome::kPlain, Seen::kPlain},
      {"r 0.1, c 0.5", {8, 12, 6, 7, 4, 3, 3, 1, 4, 2, 5}, 0.1f, 0.5f, SegmentOutcome::kDelta, Seen::kDelta},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(calculate_repetition(c.data), c.repetition);
    ASSERT_EQ(calculate_correlation(c.data), c.correlation);
    EXPECT_EQ(choose_deflate_outcome(c.data), c.outcome);
    // Eleven bytes do not deflate into 22: give the encoder room to show its payload.
    const Encoded e = encode_segment(c.data, options(), 256);
    EXPECT_EQ(seen_outcome(e, c.data.size()), c.seen);
    EXPECT_EQ(decode_segment(e.payload, c.data.size(), options()), c.data);
  }
}

// Every chain at every length restores its segment; at 512 KiB each kind reaches its chain.
// The RLE (sparse noise), delta (triangle, no 0xFF in its delta coding) and plain payloads
// with an early 0xFF are the ones that the decoder without outcome marks restored wrongly.
TEST_P(SegmentCodec, RoundTripsEveryOutcomeAtEveryLength) {
  struct Kind {
    std::string name;
    Bytes (*make)(std::size_t);
    Seen at_full_length;
  };
  const std::vector<Kind> kinds = {
      {"staircase", staircase, Seen::kRawCopy},
      {"noise", [](std::size_t n) { return noise(n); }, Seen::kRawCopy},
      {"zeros", [](std::size_t n) { return Bytes(n, 0); }, Seen::kRle},
      {"sparse noise", sparse_noise, Seen::kRle},
      {"stepped ramp", stepped_ramp, Seen::kDeltaRle},
      {"triangle", triangle, Seen::kDelta},
      {"text-like", text_like, Seen::kPlain},
      {"plain with 0xFF", high_bytes, Seen::kPlain},
  };
  const std::vector<std::size_t> lengths = {0, 1, 2, 37, 4097, kSegment};
  for (const Kind& k : kinds) {
    for (std::size_t n : lengths) {
      SCOPED_TRACE(k.name + " length " + std::to_string(n));
      const Bytes input = k.make(n);
      const Encoded e = encode_segment(input, options());
      const Seen seen = seen_outcome(e, n);
      // Below 20 bytes no gzip member fits into twice the segment: deflate cannot finish.
      if (n <= 2) {
        EXPECT_EQ(seen, Seen::kFailed);
      }
      if (n == kSegment) {
        EXPECT_EQ(seen, k.at_full_length);
      }
      if (seen == Seen::kFailed) continue;
      std::size_t written = 0;
      EXPECT_EQ(decode_segment(e.payload, n, options(), &written), input);
      EXPECT_EQ(written, n);
    }
  }
}

TEST_P(SegmentCodec, CopiesASegmentOfEntropyEight) {
  const Bytes input = staircase(kSegment);
  ASSERT_EQ(segment_entropy(input, options().entropy), 8.0f);
  const Encoded e = encode_segment(input, options());
  EXPECT_EQ(e.result, kSegment);
  EXPECT_EQ(e.payload, input);
}

TEST_P(SegmentCodec, ZerosTakeRleAndComeBackExactly) {
  const Bytes input(kSegment, 0);
  const Encoded e = encode_segment(input, options());
  ASSERT_EQ(seen_outcome(e, kSegment), Seen::kRle);
  Bytes inflated(2 * kSegment);
  ASSERT_GT(gzip_decompress_internal(e.payload, inflated), 0u);
  EXPECT_EQ(inflated[0], 0xFF);  // the coding opens with a run token
  EXPECT_EQ(decode_segment(e.payload, kSegment, options()), input);
}

// The plain payload is the gzip worker's member byte for byte, so a tie gives it to gzip.
TEST_P(SegmentCodec, PlainPayloadIsTheGzipWorkersMember) {
  const Bytes input = text_like(4096);
  const Encoded e = encode_segment(input, options());
  ASSERT_EQ(seen_outcome(e, input.size()), Seen::kPlain);
  EXPECT_EQ(e.payload, gzip(input));
}

// The mark lives in the OS byte only: the marked member has the length and the deflate
// data of the unmarked one.
TEST_P(SegmentCodec, OutcomeMarkChangesOnlyTheOsByte) {
  const Bytes input = triangle(4096);
  Bytes coded(input.size());
  delta_encode(input, coded);
  const Bytes unmarked = gzip(coded);
  const Encoded e = encode_segment(input, options());
  ASSERT_EQ(seen_outcome(e, input.size()), Seen::kDelta);
  ASSERT_EQ(e.payload.size(), unmarked.size());
  for (std::size_t i = 0; i < unmarked.size(); ++i) {
    if (i != kGzipOsOffset) {
      EXPECT_EQ(e.payload[i], unmarked[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(e.payload[kGzipOsOffset], kMarkDelta);
}

// Payloads without a mark (made elsewhere, or not gzip at all) follow the old rule, and no
// payload makes the decoder write past the expected length.
TEST_P(SegmentCodec, DecodesForeignPayloadsWithinTheExpectedLength) {
  const Bytes no_ff = text_like(300);
  Bytes rle_of_delta(2 * 300 + 1);
  const Bytes ramp = stepped_ramp(300);
  Bytes delta(300);
  delta_encode(ramp, delta);
  rle_of_delta.resize(stream_rle::rle_encode(delta, rle_of_delta).value());
  ASSERT_EQ(std::find(rle_of_delta.begin(), rle_of_delta.end(), 0xFF) - rle_of_delta.begin(), 0);

  const Bytes ten(10, 0x42);
  const Bytes zeros_run = {0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0x00};  // stands for 510 zeros
  Bytes rle_zeros_1000(2 * 1000 + 1);
  rle_zeros_1000.resize(stream_rle::rle_encode(Bytes(1000, 0), rle_zeros_1000).value());
  Bytes long_delta(200, 1);

  struct Case {
    std::string name;
    Bytes payload;
    std::size_t expected;
    std::size_t result;
    Bytes output;  // what the first `result` bytes hold
  };
  const std::vector<Case> cases = {
      {"not gzip, shorter than the segment", ten, 100, 10, ten},
      {"not gzip, longer than the segment", Bytes(101, 0x42), 100, 0, {}},
      {"unmarked member without 0xFF", gzip(no_ff), 300, 300, no_ff},
      {"unmarked member of an RLE coding", gzip(rle_of_delta), 300, 300, ramp},
      {"unmarked member of the segment, 0xFF first", gzip(high_bytes(300)), 300, 300, high_bytes(300)},
      {"unmarked RLE coding longer than the segment", gzip(zeros_run), 500, 0, {}},
      {"marked RLE coding longer than the segment", gzip(rle_zeros_1000, kMarkRle), 999, 0, {}},
      {"marked delta longer than the segment", gzip(long_delta, kMarkDelta), 199, 0, {}},
      {"marked delta of the segment", gzip(long_delta, kMarkDelta), 200, 200, [] {
         Bytes b(200);
         for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i + 1);
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t written = 0;
    const Bytes out = decode_segment(c.payload, c.expected, options(), &written);
    EXPECT_EQ(written, c.result);
    EXPECT_EQ(out, c.output);
  }
}

// What a payload's bytes say it is, with and without the pattern stage: a record needs the
// stage, 7 bytes and a pattern type code first; gzip members are told by their mark.
TEST(PayloadKind, ReadFromThePayloadBytes) {
  const Bytes text = text_like(300);
  const Bytes record = {0x01, 0x00, 0x07, 0x64, 0x00, 0x00, 0x00};
  struct Case {
    std::string name;
    Bytes payload;
    ZarvinPayload without_stage, with_stage;
  };
  const std::vector<Case> cases = {
      {"linear record", record, ZarvinPayload::kRawCopy, ZarvinPayload::kRecord},
      {"polynomial code", {0x02, 0x00, 0x07, 0x64, 0x00, 0x00, 0x00}, ZarvinPayload::kRawCopy, ZarvinPayload::kRecord},
      {"six bytes starting with 1", Bytes(record.begin(), record.end() - 1), ZarvinPayload::kRawCopy,
       ZarvinPayload::kRawCopy},
      {"type code 5", {0x05, 0x00, 0x07, 0x64, 0x00, 0x00, 0x00}, ZarvinPayload::kRawCopy, ZarvinPayload::kRawCopy},
      {"unmarked member", gzip(text), ZarvinPayload::kPlain, ZarvinPayload::kPlain},
      {"delta mark", gzip(text, kMarkDelta), ZarvinPayload::kDelta, ZarvinPayload::kDelta},
      {"RLE mark", gzip(text, kMarkRle), ZarvinPayload::kRle, ZarvinPayload::kRle},
      {"delta + RLE mark", gzip(text, kMarkDeltaRle), ZarvinPayload::kDeltaRle, ZarvinPayload::kDeltaRle},
      {"gzip magic alone", {0x1F, 0x8B}, ZarvinPayload::kPlain, ZarvinPayload::kPlain},
      {"empty", {}, ZarvinPayload::kRawCopy, ZarvinPayload::kRawCopy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zarvin_payload_kind(c.payload, kGmpSegments), c.without_stage);
    EXPECT_EQ(zarvin_payload_kind(c.payload, kPhase2Segments), c.with_stage);
  }
}

}  // namespace
}  // namespace zarvin::test
