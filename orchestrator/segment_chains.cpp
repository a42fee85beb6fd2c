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
std::size_t deflate_rle_coding(ConstBytes src, int os_code, Bytes output, const DeflateSettings& deflate) noexcept {
  const std::size_t room = rle_max_encoded_size(src.size());
  const Scratch coded = allocate_scratch(room);
  if (!coded) return 0;
  const std::optional<std::size_t> k = stream_rle::rle_encode(src, Bytes(coded.get(), room));
  if (!k) return 0;
  return deflate_member(deflate, ConstBytes(coded.get(), *k), output, os_code);
}

// RLE-decodes `coded` straight into `output`, then undoes delta coding in place when asked.
std::size_t rle_then_delta_decode(ConstBytes coded, Bytes output, bool undo_delta) noexcept {
  const std::optional<std::size_t> m = stream_rle::rle_decode(coded, output);
  if (!m) return 0;
  if (undo_delta) delta_decode(output.first(*m), output);
  return *m;
}

// A marked member: inflated into scratch of room for the longest stream-RLE coding of the
// expected length (no more than the payload can inflate to), then its chain undone.
SegmentDecode decode_marked(ConstBytes payload, SegmentOutcome outcome, Bytes output, DeflateEngine inflate) noexcept {
  const std::size_t expected = output.size();
  const std::size_t room = static_cast<std::size_t>(
      std::min<std::uint64_t>(rle_max_encoded_size(expected), std::uint64_t{payload.size()} * kInflateMaxExpansion));
  const Scratch scratch = allocate_scratch(room);
  if (!scratch) return {0, true};
  const std::size_t n = inflate_member(inflate, payload, Bytes(scratch.get(), room));
  const ConstBytes inflated(scratch.get(), n);
  if (n == 0) return {raw_copy(payload, output)};
  switch (outcome) {
    case SegmentOutcome::kDelta:
      if (n > expected) return {0};
      delta_decode(inflated, output);
      return {n};
    case SegmentOutcome::kRle:
      return {rle_then_delta_decode(inflated, output, false)};
    case SegmentOutcome::kDeltaRle:
      return {rle_then_delta_decode(inflated, output, true)};
    case SegmentOutcome::kPlain:
      break;
  }
  return {0};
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

std::size_t deflate_outcome(ConstBytes segment, SegmentOutcome outcome, Bytes output,
                            const DeflateSettings& deflate) noexcept {
  const int os_code = outcome_os_code(outcome);
  switch (outcome) {
    case SegmentOutcome::kPlain:
      return deflate_member(deflate, segment, output, os_code);
    case SegmentOutcome::kRle:
      return deflate_rle_coding(segment, os_code, output, deflate);
    case SegmentOutcome::kDelta:
    case SegmentOutcome::kDeltaRle: {
      const Scratch delta = allocate_scratch(segment.size());
      if (!delta) return 0;
      const Bytes coded(delta.get(), segment.size());
      delta_encode(segment, coded);
      if (outcome == SegmentOutcome::kDelta) return deflate_member(deflate, coded, output, os_code);
      return deflate_rle_coding(coded, os_code, output, deflate);
    }
  }
  return 0;
}

bool looks_like_gzip(ConstBytes payload) noexcept {
  return payload.size() >= 2 && payload[0] == kGzipMagic[0] && payload[1] == kGzipMagic[1];
}

std::size_t raw_copy(ConstBytes segment, Bytes output) noexcept {
  if (output.size() < segment.size()) return 0;
  std::copy(segment.begin(), segment.end(), output.begin());
  return segment.size();
}

SegmentDecode decode_deflated_payload(ConstBytes payload, Bytes output, DeflateEngine inflate) noexcept {
  if (const std::optional<SegmentOutcome> outcome = marked_outcome(payload)) {
    return decode_marked(payload, *outcome, output, inflate);
  }
  // No mark: the member inflates straight into its place. Bytes that are no gzip member
  // of this segment (or inflate to more than it) stand for themselves.
  const std::size_t expected = output.size();
  const std::size_t n = inflate_member(inflate, payload, output);
  if (n == 0) return {raw_copy(payload, output)};
  // The plain outcome writes an unmarked member of exactly the segment, whatever its bytes
  // (the 0xFF probe below would take one holding a 0xFF early for an RLE coding).
  if (n == expected) return {n};
  const ConstBytes inflated = output.first(n);
  const ConstBytes probe = inflated.first(std::min(n, kRleProbeBytes));
  if (std::find(probe.begin(), probe.end(), kRunMarker) == probe.end()) return {n};
  // The old rule's RLE coding of a delta coding: decoded from a copy of the inflated bytes.
  const Scratch coded = allocate_scratch(n);
  if (!coded) return {0, true};
  std::copy(inflated.begin(), inflated.end(), coded.get());
  return {rle_then_delta_decode(ConstBytes(coded.get(), n), output, true)};
}

std::uint64_t deflated_payload_output_bound(ConstBytes payload) noexcept {
  if (!looks_like_gzip(payload)) return payload.size();
  return std::uint64_t{payload.size()} * kInflateMaxExpansion * kMaxExpansion;
}

}  // namespace zarvin
