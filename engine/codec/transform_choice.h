// The choice of a segment's transform: statistics rank the transforms by the entropy they
// leave; a clear winner is taken, and where several stay close, each (and no transform) is
// coded on a sample at a fast level and the smallest taken. Nothing is coded in full only to
// be thrown away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/codec/codec_options.h"
#include "engine/codec/reused_bytes.h"
#include "engine/codec/segment_statistics.h"
#include "engine/codec/transform.h"
#include "engine/codec/zstd_coder.h"

namespace zarvin::codec {

// A transform with the bits per byte the statistics expect it to leave.
struct RankedTransform {
  TransformPlan plan;
  double bits = 8;
};

// The transforms worth trying on `s` (never kNone, kRunLength or kFormula), fewest bits
// first: those expected to leave clearly fewer bits than the bytes as they are, within
// reach of the best; at most `limit`. Empty: keep the bytes as they are.
struct Shortlist {
  std::array<RankedTransform, 16> items{};
  std::size_t count = 0;
};
[[nodiscard]] Shortlist shortlist_transforms(const SegmentStatistics& s, std::size_t limit) noexcept;

// One per encoder (it keeps the trial's coder context and buffers). Not thread-safe.
class TransformChooser {
 public:
  explicit TransformChooser(const CodecOptions& options) : options_(options) {}

  // The transform for `segment` under the options. kNone when transforms are off, the
  // segment is too short to gain, or nothing beats the bytes as they are. Never kFormula.
  [[nodiscard]] TransformPlan choose(std::span<const std::uint8_t> segment) noexcept;

 private:
  // The trial sample's pieces (at most kTrialPieces), each coded at a fast level.
  static constexpr std::size_t kTrialPieces = 4;
  struct TrialSizes {
    std::array<std::size_t, kTrialPieces> piece{};
    std::size_t count = 0;
    std::size_t total = 0;
  };
  // The trial's coded sizes of `plan` on the sample; false when they cannot be measured.
  bool trial(const TransformPlan& plan, std::span<const std::uint8_t> segment, TrialSizes& sizes) noexcept;

  CodecOptions options_;
  ZstdCompressor trial_coder_;
  ReusedBytes trial_in_;
  ReusedBytes trial_out_;
};

}  // namespace zarvin::codec
