// Encode and decode one segment through exactly sized buffers, so that AddressSanitizer
// sees any write past the output the codec was given.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "orchestrator/segment_codec.h"
#include "orchestrator/segment_outcome.h"

namespace zarvin::test {

struct Encoded {
  std::size_t result = 0;
  std::vector<std::uint8_t> payload;  // the first `result` bytes of the output
};

// Encodes into an output of `capacity` bytes (the driver's 2 * n by default).
inline Encoded encode_segment(const std::vector<std::uint8_t>& input, std::optional<std::size_t> capacity = {}) {
  std::vector<std::uint8_t> out(capacity.value_or(2 * input.size()));
  const std::size_t r = zarvin_compress_segment(input, out);
  out.resize(r <= out.size() ? r : 0);
  return {r, out};
}

// Decodes into an output of exactly `expected` bytes; the result says how many were written.
inline std::vector<std::uint8_t> decode_segment(const std::vector<std::uint8_t>& payload, std::size_t expected,
                                                std::size_t* result = nullptr) {
  std::vector<std::uint8_t> out(expected);
  const std::size_t r = zarvin_decompress_segment(payload, out);
  if (result) *result = r;
  out.resize(r <= expected ? r : expected);
  return out;
}

enum class Seen { kFailed, kRawCopy, kPlain, kDeltaRle, kRle, kDelta, kRecord };

// What made an encoder result, read from the result and the payload's mark.
inline Seen seen_outcome(const Encoded& e, std::size_t n) {
  if (e.result == 0) return Seen::kFailed;
  if (e.result == n) return Seen::kRawCopy;
  if (!e.payload.empty() && e.payload[0] != 0x1F) return Seen::kRecord;
  switch (marked_outcome(e.payload).value_or(SegmentOutcome::kPlain)) {
    case SegmentOutcome::kDeltaRle: return Seen::kDeltaRle;
    case SegmentOutcome::kRle: return Seen::kRle;
    case SegmentOutcome::kDelta: return Seen::kDelta;
    case SegmentOutcome::kPlain: break;
  }
  return Seen::kPlain;
}

}  // namespace zarvin::test
