// Transform chains of a segment: delta coding, stream RLE and deflate, and their inverse.
#include "orchestrator/internal/segment_chains.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/scratch.h"
#include "compress/deflate_wrappers.h"
#include "compress/delta.h"
#include "compress/rle_format.h"
#include "compress/rle_stream.h"
#include "compress/statistics.h"

namespace zarvin {
namespace {

using Bytes = std::span<std::uint8_t>;
using ConstBytes = std::span<const std::uint8_t>;

// Stream-RLE codes `src` into fresh scratch of the worst-case size and deflates the coding.
std::size_t deflate_rle_coding(ConstBytes src, int os_code, Bytes output) noexcept {
  const std::size_t room = rle_max_encoded_size(src.size());
  const Scratch coded = allocate_scratch(room);
  if (!coded) return 0;
  const std::optional<std::size_t> k = stream_rle::rle_encode(src, Bytes(coded.get(), room));
  if (!k) return 0;
  return gzip_compress_internal(ConstBytes(coded.get(), *k), output, os_code);
}

// RLE-decodes `coded` straight into `output`, then undoes delta coding in place when asked.
std::size_t rle_then_delta_decode(ConstBytes coded, Bytes output, bool undo_delta) noexcept {
  const std::optional<std::size_t> m = stream_rle::rle_decode(coded, output);
  if (!m) return 0;
  if (undo_delta) delta_decode(output.first(*m), output);
  return *m;
}

}  // namespace

SegmentOutcome choose_deflate_outcome(ConstBytes segment) noexcept {
  if (segment.size() < 2) return SegmentOutcome::kPlain;
  const NeighbourStatistics s = calculate_correlation_and_repetition(segment);  // two passes, not three
  const float r = s.repetition;
  const float c = s.correlation;
  if (static_cast<double>(r) >= kRleRepetition) {
    return static_cast<double>(c) >= kDeltaBeforeRleCorrelation ? SegmentOutcome::kDeltaRle : SegmentOutcome::kRle;
  }
  return c >= kDeltaCorrelation ? SegmentOutcome::kDelta : SegmentOutcome::kPlain;
}

std::size_t deflate_outcome(ConstBytes segment, SegmentOutcome outcome, Bytes output) noexcept {
  const int os_code = outcome_os_code(outcome);
  switch (outcome) {
    case SegmentOutcome::kPlain:
      return gzip_compress_internal(segment, output, os_code);
    case SegmentOutcome::kRle:
      return deflate_rle_coding(segment, os_code, output);
    case SegmentOutcome::kDelta:
    case SegmentOutcome::kDeltaRle: {
      const Scratch delta = allocate_scratch(segment.size());
      if (!delta) return 0;
      const Bytes coded(delta.get(), segment.size());
      delta_encode(segment, coded);
      if (outcome == SegmentOutcome::kDelta) return gzip_compress_internal(coded, output, os_code);
      return deflate_rle_coding(coded, os_code, output);
    }
  }
  return 0;
}

std::size_t raw_copy(ConstBytes segment, Bytes output) noexcept {
  if (output.size() < segment.size()) return 0;
  std::copy(segment.begin(), segment.end(), output.begin());
  return segment.size();
}

std::size_t decode_deflated_payload(ConstBytes payload, Bytes output) noexcept {
  const std::size_t expected = output.size();
  // Room for the longest stream-RLE coding of a segment of the expected length.
  const std::size_t room = rle_max_encoded_size(expected);
  const Scratch scratch = allocate_scratch(room);
  if (!scratch) return 0;
  const std::size_t n = gzip_decompress_internal(payload, Bytes(scratch.get(), room));
  const ConstBytes inflated(scratch.get(), n);

  if (n > 0) {
    if (const std::optional<SegmentOutcome> outcome = marked_outcome(payload)) {
      switch (*outcome) {
        case SegmentOutcome::kDelta:
          if (n > expected) return 0;
          delta_decode(inflated, output);
          return n;
        case SegmentOutcome::kRle:
          return rle_then_delta_decode(inflated, output, false);
        case SegmentOutcome::kDeltaRle:
          return rle_then_delta_decode(inflated, output, true);
        case SegmentOutcome::kPlain:
          break;
      }
    }
  }

  // No mark: bytes that are no gzip member of this segment stand for themselves.
  if (n == 0 || n > expected) return raw_copy(payload, output);
  // The plain outcome writes an unmarked member of exactly the segment, whatever its bytes
  // (the 0xFF probe below would take one holding a 0xFF early for an RLE coding).
  if (n == expected) {
    std::copy(inflated.begin(), inflated.end(), output.begin());
    return n;
  }
  const ConstBytes probe = inflated.first(std::min(n, kRleProbeBytes));
  if (std::find(probe.begin(), probe.end(), kRunMarker) != probe.end()) {
    return rle_then_delta_decode(inflated, output, true);
  }
  std::copy(inflated.begin(), inflated.end(), output.begin());
  return n;
}

std::uint64_t deflated_payload_output_bound(ConstBytes payload) noexcept {
  return std::uint64_t{payload.size()} * kInflateMaxExpansion * kMaxExpansion;
}

}  // namespace zarvin
