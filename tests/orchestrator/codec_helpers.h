// Encode and decode one segment through exactly sized buffers, so that AddressSanitizer
// sees any write past the output the codec was given.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "orchestrator/segment_codec.h"
#include "orchestrator/segment_outcome.h"

namespace zarvin::test {

struct Encoded {
  std::size_t result = 0;
  std::vector<std::uint8_t> payload;  // the first `result` bytes of the output
  ZarvinPayload kind = ZarvinPayload::kNone;
};

// Encodes into an output of `capacity` bytes (the driver's 2 * n by default). The kind the
// encoder names must be the one the decoder reads from the payload.
inline Encoded encode_segment(const std::vector<std::uint8_t>& input, const SegmentCodecOptions& options,
                              std::optional<std::size_t> capacity = {}) {
  std::vector<std::uint8_t> out(capacity.value_or(2 * input.size()));
  const ZarvinEncoding e = zarvin_encode_segment(input, out, options);
  EXPECT_EQ(e.result, zarvin_compress_segment(input, out, options));
  out.resize(e.result <= out.size() ? e.result : 0);
  if (e.kind != ZarvinPayload::kNone && e.kind != ZarvinPayload::kRawCopy) {
    EXPECT_EQ(zarvin_payload_kind(out, options), e.kind);
  }
  EXPECT_EQ(e.kind == ZarvinPayload::kNone, e.result == 0);
  return {e.result, out, e.kind};
}

// Decodes into an output of exactly `expected` bytes; the result says how many were written.
inline std::vector<std::uint8_t> decode_segment(const std::vector<std::uint8_t>& payload, std::size_t expected,
                                                const SegmentCodecOptions& options, std::size_t* result = nullptr) {
  std::vector<std::uint8_t> out(expected);
  const std::size_t r = zarvin_decompress_segment(payload, out, options);
  if (result) *result = r;
  out.resize(r <= expected ? r : expected);
  return out;
}

enum class Seen { kFailed, kRawCopy, kPlain, kDeltaRle, kRle, kDelta, kRecord };

// What made an encoder result, as the encoder names it.
inline Seen seen_outcome(const Encoded& e, std::size_t n) {
  switch (e.kind) {
    case ZarvinPayload::kNone: return Seen::kFailed;
    case ZarvinPayload::kRawCopy: EXPECT_EQ(e.result, n); return Seen::kRawCopy;
    case ZarvinPayload::kPlain: return Seen::kPlain;
    case ZarvinPayload::kDeltaRle: return Seen::kDeltaRle;
    case ZarvinPayload::kRle: return Seen::kRle;
    case ZarvinPayload::kDelta: return Seen::kDelta;
    case ZarvinPayload::kRecord: return Seen::kRecord;
  }
  return Seen::kFailed;
}

}  // namespace zarvin::test
