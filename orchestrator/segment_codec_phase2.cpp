// Segment codec of the phase-2 build: a high-entropy segment is offered to the pattern
// stage and becomes a pattern record when a formula regenerates all of it; every deflated
// result that does not shrink its segment becomes a raw copy.
#include <algorithm>
#include <array>
#include <optional>

#include "kolmogorov/analysis_gmp.h"
#include "kolmogorov/pattern_record.h"
#include "orchestrator/build_options.h"
#include "orchestrator/internal/segment_chains.h"
#include "orchestrator/internal/segment_entropy.h"
#include "orchestrator/segment_codec.h"

#if !defined(ORCH_PHASE2)
#error "segment_codec_phase2.cpp belongs to the ORCH_PHASE2 build"
#endif

namespace zarvin {
namespace {

using ConstBytes = std::span<const std::uint8_t>;
using Bytes = std::span<std::uint8_t>;

// Entropy at or above which the pattern stage is asked instead of the chains.
constexpr double kPatternEntropy = kRawCopyEntropy;
// A linear or recursive record must be below 2 % of its segment (from 351 bytes on),
// a modular record below 10 %.
constexpr double kFixedRecordShare = 0.02;
constexpr double kModularRecordShare = 0.1;
// Pattern records are told from gzip members (first byte 0x1F) by their first byte.
constexpr std::size_t kMinRecordPayload = 7;

struct Record {
  std::array<std::uint8_t, kMaxPatternRecordSize> bytes{};
  std::size_t size = 0;  // 0: no record
  [[nodiscard]] ConstBytes view() const noexcept { return ConstBytes(bytes.data(), size); }
};

Record build_record(ConstBytes segment, PatternType type) noexcept {
  Record r;
  r.size = build_pattern_record(segment, type, r.bytes);
  return r;
}

bool record_pays(const Record& r, std::size_t n, PatternType type) noexcept {
  const double share = type == PATTERN_MODULAR ? kModularRecordShare : kFixedRecordShare;
  return static_cast<double>(n) * share > static_cast<double>(r.size);
}

// The record when it pays and regenerates the whole segment (the detectors judge only a
// prefix); otherwise the segment is declined with a raw copy (result n).
std::size_t record_or_decline(ConstBytes segment, PatternType type, Bytes output) noexcept {
  const Record r = build_record(segment, type);
  if (r.size == 0 || !record_pays(r, segment.size(), type) || r.size > output.size() ||
      !pattern_reproduces(r.view(), segment)) {
    return raw_copy(segment, output);
  }
  std::copy(r.bytes.begin(), r.bytes.begin() + r.size, output.begin());
  return r.size;
}

bool is_record_type(std::uint8_t b) noexcept {
  return b == PATTERN_LINEAR || b == PATTERN_POLYNOMIAL || b == PATTERN_RECURSIVE || b == PATTERN_MODULAR;
}

}  // namespace

ZarvinEncoding zarvin_encode_segment(ConstBytes input, Bytes output, const DeflateSettings& deflate) noexcept {
  const std::size_t n = input.size();
  std::size_t deflated = 0;
  const float h = n > 0 ? segment_entropy(input) : 0.0f;
  if (n > 0 && static_cast<double>(h) >= kPatternEntropy) {
    const KolmogorovResult k = analyze_kolmogorov_complexity_gmp(input, h);  // the entropy once
    if (!k.has_structure) return {raw_copy(input, output)};
    switch (k.pattern_type) {
      case PATTERN_LINEAR:
      case PATTERN_RECURSIVE:
      case PATTERN_MODULAR:
        return {record_or_decline(input, k.pattern_type, output)};
      default:  // a hidden correlation, or a polynomial, for which no record exists
        deflated = deflate_outcome(input, SegmentOutcome::kDelta, output, deflate);
        break;
    }
  } else {
    const SegmentOutcome outcome = choose_deflate_outcome(input);
    if (outcome == SegmentOutcome::kPlain) return {0, true};
    deflated = deflate_outcome(input, outcome, output, deflate);
  }
  return {zarvin_finish_plain(input, output, deflated)};
}

// Every deflated result, plain or not, ends in a raw copy when it does not shrink the segment.
std::size_t zarvin_finish_plain(ConstBytes input, Bytes output, std::size_t member_size) noexcept {
  if (member_size == 0 || member_size >= input.size()) return raw_copy(input, output);
  return member_size;
}

std::size_t zarvin_compress_segment(ConstBytes input, Bytes output) noexcept {
  const ZarvinEncoding e = zarvin_encode_segment(input, output, kZlibExactDeflate);
  if (!e.plain) return e.result;
  return zarvin_finish_plain(input, output, deflate_outcome(input, SegmentOutcome::kPlain, output));
}

SegmentDecode zarvin_decode_segment(ConstBytes payload, Bytes output, DeflateEngine inflate) noexcept {
  if (payload.size() >= kMinRecordPayload && is_record_type(payload[0])) {
    // A record stands for its whole segment: anything but exactly the expected length fails.
    const std::optional<std::uint32_t> length = pattern_record_length(payload);
    if (!length || *length != output.size()) return {0};
    return {decompress_pattern(payload, output)};
  }
  return decode_deflated_payload(payload, output, inflate);
}

std::size_t zarvin_decompress_segment(ConstBytes payload, Bytes output) noexcept {
  return zarvin_decode_segment(payload, output, DeflateEngine::kZlibExact).written;
}

std::uint64_t zarvin_segment_output_bound(ConstBytes payload) noexcept {
  if (payload.size() >= kMinRecordPayload && is_record_type(payload[0])) return pattern_record_length(payload).value_or(0);
  return deflated_payload_output_bound(payload);
}

}  // namespace zarvin
