// The segment codec: a raw copy for high-entropy segments (or, with the pattern stage, a
// pattern record when a formula regenerates all of the segment), otherwise one of four
// deflated chains chosen by repetition and correlation.
#include "orchestrator/segment_codec.h"

#include <algorithm>
#include <array>
#include <optional>

#include "kolmogorov/analysis_gmp.h"
#include "kolmogorov/pattern_record.h"
#include "orchestrator/internal/segment_chains.h"
#include "orchestrator/internal/segment_entropy.h"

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

ZarvinPayload payload_of(SegmentOutcome outcome) noexcept {
  switch (outcome) {
    case SegmentOutcome::kDeltaRle: return ZarvinPayload::kDeltaRle;
    case SegmentOutcome::kRle: return ZarvinPayload::kRle;
    case SegmentOutcome::kDelta: return ZarvinPayload::kDelta;
    case SegmentOutcome::kPlain: break;
  }
  return ZarvinPayload::kPlain;
}

ZarvinEncoding raw_copy_encoding(ConstBytes segment, Bytes output) noexcept {
  const std::size_t r = raw_copy(segment, output);
  // An empty segment's raw copy is no payload at all.
  return {r, r == 0 ? ZarvinPayload::kNone : ZarvinPayload::kRawCopy};
}

// A deflated result of `kind`: kept as it is, except that with the pattern stage a result
// that does not shrink the segment (or did not finish) becomes a raw copy.
ZarvinEncoding finish_deflated(ConstBytes segment, Bytes output, std::size_t member_size, ZarvinPayload kind,
                               const SegmentCodecOptions& options) noexcept {
  if (options.pattern_stage && (member_size == 0 || member_size >= segment.size())) {
    return raw_copy_encoding(segment, output);
  }
  return {member_size, member_size == 0 ? ZarvinPayload::kNone : kind};
}

struct Record {
  std::array<std::uint8_t, kMaxPatternRecordSize> bytes{};
  std::size_t size = 0;  // 0: no record
  [[nodiscard]] ConstBytes view() const noexcept { return ConstBytes(bytes.data(), size); }
};

bool record_pays(const Record& r, std::size_t n, PatternType type) noexcept {
  const double share = type == PATTERN_MODULAR ? kModularRecordShare : kFixedRecordShare;
  return static_cast<double>(n) * share > static_cast<double>(r.size);
}

// The record when it pays and regenerates the whole segment (the detectors judge only a
// prefix); otherwise the segment is declined with a raw copy (result n).
ZarvinEncoding record_or_decline(ConstBytes segment, PatternType type, Bytes output) noexcept {
  Record r;
  r.size = build_pattern_record(segment, type, r.bytes);
  if (r.size == 0 || !record_pays(r, segment.size(), type) || r.size > output.size() ||
      !pattern_reproduces(r.view(), segment)) {
    return raw_copy_encoding(segment, output);
  }
  std::copy(r.bytes.begin(), r.bytes.begin() + r.size, output.begin());
  return {r.size, ZarvinPayload::kRecord};
}

bool is_record_type(std::uint8_t b) noexcept {
  return b == PATTERN_LINEAR || b == PATTERN_POLYNOMIAL || b == PATTERN_RECURSIVE || b == PATTERN_MODULAR;
}

bool is_record(ConstBytes payload, const SegmentCodecOptions& options) noexcept {
  return options.pattern_stage && payload.size() >= kMinRecordPayload && is_record_type(payload[0]);
}

// The pattern stage's answer for a segment of entropy `h` at or above kPatternEntropy.
ZarvinEncoding encode_by_pattern(ConstBytes input, Bytes output, float h, const SegmentCodecOptions& options,
                                 const DeflateSettings& deflate) noexcept {
  const KolmogorovResult k = analyze_kolmogorov_complexity_gmp(input, h);  // the entropy once
  if (!k.has_structure) return raw_copy_encoding(input, output);
  switch (k.pattern_type) {
    case PATTERN_LINEAR:
    case PATTERN_RECURSIVE:
    case PATTERN_MODULAR:
      return record_or_decline(input, k.pattern_type, output);
    default:  // a hidden correlation, or a polynomial, for which no record exists
      break;
  }
  const std::size_t deflated = deflate_outcome(input, SegmentOutcome::kDelta, output, deflate);
  return finish_deflated(input, output, deflated, ZarvinPayload::kDelta, options);
}

}  // namespace

ZarvinEncoding zarvin_encode_segment_leaving_plain(ConstBytes input, Bytes output, const SegmentCodecOptions& options,
                                                   const DeflateSettings& deflate) noexcept {
  const std::size_t n = input.size();
  if (options.pattern_stage) {
    // The stage's analysis takes the 256-bit entropy measured here.
    const float h = n > 0 ? segment_entropy(input, EntropyPrecision::kGmp256) : 0.0f;
    if (n > 0 && static_cast<double>(h) >= kPatternEntropy) return encode_by_pattern(input, output, h, options, deflate);
  } else if (n >= 2 && static_cast<double>(segment_entropy(input, options.entropy)) >= kRawCopyEntropy) {
    // A segment of fewer than 2 bytes has entropy 0 and is deflated as it is.
    return raw_copy_encoding(input, output);
  }
  const SegmentOutcome outcome = choose_deflate_outcome(input);
  if (outcome == SegmentOutcome::kPlain) return {0, ZarvinPayload::kPlain, true};
  const std::size_t deflated = deflate_outcome(input, outcome, output, deflate);
  return finish_deflated(input, output, deflated, payload_of(outcome), options);
}

ZarvinEncoding zarvin_finish_plain(ConstBytes input, Bytes output, std::size_t member_size,
                                   const SegmentCodecOptions& options) noexcept {
  return finish_deflated(input, output, member_size, ZarvinPayload::kPlain, options);
}

ZarvinEncoding zarvin_encode_segment(ConstBytes input, Bytes output, const SegmentCodecOptions& options,
                                     const DeflateSettings& deflate) noexcept {
  const ZarvinEncoding e = zarvin_encode_segment_leaving_plain(input, output, options, deflate);
  if (!e.plain_left) return e;
  return zarvin_finish_plain(input, output, deflate_outcome(input, SegmentOutcome::kPlain, output, deflate), options);
}

std::size_t zarvin_compress_segment(ConstBytes input, Bytes output, const SegmentCodecOptions& options) noexcept {
  return zarvin_encode_segment(input, output, options, kZlibExactDeflate).result;
}

ZarvinPayload zarvin_payload_kind(ConstBytes payload, const SegmentCodecOptions& options) noexcept {
  if (is_record(payload, options)) return ZarvinPayload::kRecord;
  if (const std::optional<SegmentOutcome> outcome = marked_outcome(payload)) return payload_of(*outcome);
  return looks_like_gzip(payload) ? ZarvinPayload::kPlain : ZarvinPayload::kRawCopy;
}

SegmentDecode zarvin_decode_segment(ConstBytes payload, Bytes output, DeflateEngine inflate,
                                    const SegmentCodecOptions& options) noexcept {
  if (zarvin_payload_kind(payload, options) == ZarvinPayload::kRecord) {
    // A record stands for its whole segment: anything but exactly the expected length fails.
    const std::optional<std::uint32_t> length = pattern_record_length(payload);
    if (!length || *length != output.size()) return {0};
    return {decompress_pattern(payload, output)};
  }
  return decode_deflated_payload(payload, output, inflate);
}

std::size_t zarvin_decompress_segment(ConstBytes payload, Bytes output, const SegmentCodecOptions& options) noexcept {
  return zarvin_decode_segment(payload, output, DeflateEngine::kZlibExact, options).written;
}

std::uint64_t zarvin_segment_output_bound(ConstBytes payload, const SegmentCodecOptions& options) noexcept {
  if (is_record(payload, options)) return pattern_record_length(payload).value_or(0);
  return deflated_payload_output_bound(payload);
}

}  // namespace zarvin
