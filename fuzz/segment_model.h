// A plain model of the segment encoder, from its rules, for the segment options it is given:
// the entropy (single or 256-bit), repetition and correlation thresholds, the outcome's
// transforms (delta coding, the stream run-length format) and the outcome mark in the gzip
// header's OS byte, and with the pattern stage the pattern branch (verdict, record
// thresholds, whole-segment check) and the "deflate did not shrink it" raw copy.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <vector>

#include "compress/deflate_wrappers.h"
#include "compress/statistics.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/reference.h"
#include "common/entropy_gmp.h"
#include "fuzz/pattern_model.h"
#include "kolmogorov/analysis_gmp.h"
#include "orchestrator/segment_options.h"
#include "orchestrator/segment_outcome.h"

namespace zarvin::fuzz::segment_model {

using Bytes = std::vector<std::uint8_t>;

enum class Kind {
  kRaw,       // high entropy (or no structure, pattern stage): the segment as it is
  kDeclineLinear,     // pattern stage: a record of this verdict that would not pay or not
  kDeclineRecursive,  // regenerate the whole segment: declined (result n)
  kDeclineModular,
  kDeltaRle,
  kRle,
  kDelta,
  kPlain,
  kNoFit,     // deflate did not finish in the capacity (result 0)
  kNoShrink,  // pattern stage: the deflated result was not smaller, so a raw copy
  kPatternDelta,  // pattern stage: high entropy, a hidden correlation or a polynomial: delta
  kLinear,    // pattern stage records
  kRecursive,
  kModular,
  kCount
};

inline constexpr const char* kKindNames[] = {"raw copy", "declined linear", "declined recursive",
                                             "declined modular", "delta + RLE", "RLE", "delta", "plain",
                                             "deflate did not fit", "did not shrink", "delta (pattern branch)", "linear record",
                                             "recursive record", "modular record"};
static_assert(std::size(kKindNames) == static_cast<std::size_t>(Kind::kCount));

struct Expected {
  Kind kind;
  std::size_t result;
  std::optional<Bytes> payload;  // nullopt: the output's content is not specified (decline)
};

inline float entropy(std::span<const std::uint8_t> s, zarvin::EntropyPrecision precision) {
  return precision == zarvin::EntropyPrecision::kGmp256 ? zarvin::calculate_entropy_gmp(s)
                                                         : zarvin::calculate_entropy(s);
}

// The member gzip_compress_internal writes into `capacity` bytes, or empty when it does not fit.
inline Bytes deflate(std::span<const std::uint8_t> data, std::size_t capacity, int os_code) {
  GuardedBuffer out(capacity);
  const std::size_t n = zarvin::gzip_compress_internal(data, out.span(), os_code);
  return Bytes(out.data(), out.data() + n);
}

inline Kind chain_kind(std::span<const std::uint8_t> s) {
  if (s.size() < 2) return Kind::kPlain;
  const float r = zarvin::calculate_repetition(s);
  const float c = zarvin::calculate_correlation(s);
  if (static_cast<double>(r) >= 0.3) return static_cast<double>(c) >= 0.3 ? Kind::kDeltaRle : Kind::kRle;
  return c >= 0.5f ? Kind::kDelta : Kind::kPlain;
}

inline Bytes deflate_kind(std::span<const std::uint8_t> s, Kind kind, std::size_t capacity) {
  switch (kind) {
    case Kind::kDeltaRle:
      return deflate(reference::rle_encode(reference::delta_encode(s), true), capacity, kMarkDeltaRle);
    case Kind::kRle:
      return deflate(reference::rle_encode(s, true), capacity, kMarkRle);
    case Kind::kDelta:
    case Kind::kPatternDelta:
      return deflate(reference::delta_encode(s), capacity, kMarkDelta);
    default:
      return deflate(s, capacity, kGzipDefaultOsCode);
  }
}

inline Expected raw(std::span<const std::uint8_t> s, std::size_t capacity, Kind kind = Kind::kRaw) {
  if (capacity < s.size()) return {kind, 0, Bytes{}};
  return {kind, s.size(), Bytes(s.begin(), s.end())};
}

// What zarvin_compress_segment gives for `s` with an output of `capacity` bytes.
inline Expected encode(std::span<const std::uint8_t> s, std::size_t capacity, const zarvin::SegmentCodecOptions& options) {
  const std::size_t n = s.size();
  if (!options.pattern_stage) {
    if (n >= 2 && static_cast<double>(entropy(s, options.entropy)) >= 7.8) return raw(s, capacity);
    const Kind kind = chain_kind(s);
    Bytes member = deflate_kind(s, kind, capacity);
    const std::size_t size = member.size();
    return {size == 0 ? Kind::kNoFit : kind, size, std::move(member)};
  }
  Kind kind = Kind::kPlain;
  if (n > 0 && static_cast<double>(entropy(s, zarvin::EntropyPrecision::kGmp256)) >= 7.8) {
    const zarvin::KolmogorovResult k = zarvin::analyze_kolmogorov_complexity_gmp(s);
    if (!k.has_structure) return raw(s, capacity);
    if (k.pattern_type == 1 || k.pattern_type == 3 || k.pattern_type == 4) {
      const Bytes record = k.pattern_type == 1   ? pattern_model::linear_record(s)
                           : k.pattern_type == 3 ? pattern_model::recursive_record(s)
                                                 : pattern_model::modular_record(s);
      const double share = k.pattern_type == 4 ? 0.1 : 0.02;
      const bool pays = !record.empty() && static_cast<double>(n) * share > static_cast<double>(record.size());
      if (pays && record.size() <= capacity && pattern_model::expand(record, n) == Bytes(s.begin(), s.end()))
        return {k.pattern_type == 1 ? Kind::kLinear : k.pattern_type == 3 ? Kind::kRecursive : Kind::kModular,
                record.size(), record};
      const Kind declined = k.pattern_type == 1   ? Kind::kDeclineLinear
                            : k.pattern_type == 3 ? Kind::kDeclineRecursive
                                                  : Kind::kDeclineModular;
      return {declined, capacity < n ? 0 : n, std::nullopt};
    }
    kind = Kind::kPatternDelta;  // a hidden correlation or a polynomial: no record exists
  } else {
    kind = chain_kind(s);
  }
  Bytes member = deflate_kind(s, kind, capacity);
  if (member.empty() || member.size() >= n) return raw(s, capacity, Kind::kNoShrink);
  const std::size_t size = member.size();
  return {kind, size, std::move(member)};
}

}  // namespace zarvin::fuzz::segment_model
