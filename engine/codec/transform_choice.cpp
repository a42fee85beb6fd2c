// Transform choice: statistics first, a sampled trial only where they leave a doubt.
#include "engine/codec/transform_choice.h"

#include <algorithm>
#include <limits>

#include <zstd.h>

namespace zarvin::codec {
namespace {

// Below this length a segment is coded as it is: too few values for a transform to pay.
constexpr std::size_t kMinTransformSegment = 256;
// A transform is a candidate when it leaves at most this share of the bytes' entropy...
constexpr double kCandidateShare = 0.95;
// ... and at most this many bits per byte more than the best candidate.
constexpr double kCandidateReach = 0.5;
// Without a trial, the best candidate is taken only when it leaves at most this share.
constexpr double kDecisiveShare = 0.8;
// A lone candidate this far ahead is taken without a trial.
constexpr double kClearShare = 0.6;
// In the trial, a transform must code the sample at most this share of the plain sample's
// size: ties go to the bytes as they are, which decode fastest.
constexpr double kTrialShare = 0.97;
// The trial's zstd level: fast, and like the final levels in what it finds in a sample.
constexpr int kTrialLevel = 1;
// With a stored coder only run-length coding shrinks a segment; it is tried from this share
// of repeated bytes on.
constexpr double kRunLengthShare = 0.3;

void add(Shortlist& list, const TransformPlan& plan, double bits) noexcept {
  if (list.count < list.items.size()) list.items[list.count++] = {plan, bits};
}

}  // namespace

Shortlist shortlist_transforms(const SegmentStatistics& s, std::size_t limit) noexcept {
  Shortlist all;
  add(all, {Transform::kByteDelta, 1}, s.delta_entropy[0]);
  for (std::size_t k = 1; k < kMeasuredStrides.size(); ++k) {
    const auto stride = static_cast<std::uint8_t>(kMeasuredStrides[k]);
    add(all, {Transform::kLaneDelta, stride}, s.delta_entropy[k]);
    add(all, {Transform::kBytePlanes, stride}, s.lane_entropy[k]);
    add(all, {Transform::kBytePlanesDelta, stride}, s.lane_delta_entropy[k]);
    add(all, {Transform::kWordDeltaPlanes, stride}, s.word_delta_entropy[k]);
  }
  if (s.record_stride != 0) {
    const auto stride = static_cast<std::uint8_t>(s.record_stride);
    add(all, {Transform::kBytePlanes, stride}, s.record_lane_entropy);
    add(all, {Transform::kBytePlanesDelta, stride}, s.record_lane_delta_entropy);
  }
  // Fewest bits first; among equals the earlier (simpler, narrower) transform.
  std::stable_sort(all.items.begin(), all.items.begin() + all.count,
                   [](const RankedTransform& a, const RankedTransform& b) { return a.bits < b.bits; });
  Shortlist list;
  if (all.count == 0) return list;
  const double best = all.items[0].bits;
  for (std::size_t i = 0; i < all.count && list.count < limit; ++i) {
    const RankedTransform& r = all.items[i];
    if (r.bits <= s.entropy * kCandidateShare && r.bits <= best + kCandidateReach) list.items[list.count++] = r;
  }
  return list;
}

TransformPlan TransformChooser::choose(std::span<const std::uint8_t> segment) noexcept {
  if (!options_.transforms || segment.size() < kMinTransformSegment) return {};
  const SegmentStatistics s = measure_segment(segment, options_.sample_bytes);
  if (options_.coder == Coder::kStored) {
    return s.run_share >= kRunLengthShare ? TransformPlan{Transform::kRunLength, 1} : TransformPlan{};
  }
  const std::size_t trials = static_cast<std::size_t>(std::max(0, options_.trial_candidates));
  const Shortlist list = shortlist_transforms(s, std::max<std::size_t>(trials, 1));
  if (list.count == 0) return {};
  const RankedTransform& first = list.items[0];
  if (trials == 0) return first.bits <= s.entropy * kDecisiveShare ? first.plan : TransformPlan{};
  if (list.count == 1 && first.bits <= s.entropy * kClearShare) return first.plan;

  const std::size_t plain = trial_size({}, segment);
  if (plain == std::numeric_limits<std::size_t>::max()) return first.bits <= s.entropy * kDecisiveShare ? first.plan : TransformPlan{};
  TransformPlan chosen{};
  std::size_t smallest = static_cast<std::size_t>(static_cast<double>(plain) * kTrialShare);
  for (std::size_t i = 0; i < list.count; ++i) {
    const std::size_t size = trial_size(list.items[i].plan, segment);
    if (size < smallest) {
      smallest = size;
      chosen = list.items[i].plan;
    }
  }
  return chosen;
}

std::size_t TransformChooser::trial_size(const TransformPlan& plan, std::span<const std::uint8_t> segment) noexcept {
  constexpr std::size_t kUnknown = std::numeric_limits<std::size_t>::max();
  // The sample: the whole segment when it is short, else its start and its middle (at a
  // multiple of 8, so the lanes stay the segment's), each transformed on its own.
  const std::size_t budget = std::max<std::size_t>(options_.sample_bytes, kMinTransformSegment);
  std::span<const std::uint8_t> pieces[2];
  std::size_t count = 0;
  if (segment.size() <= budget + budget / 2) {
    pieces[count++] = segment;
  } else {
    const std::size_t half = budget / 2 / 8 * 8;
    const std::size_t middle = segment.size() / 2 / 8 * 8;
    pieces[count++] = segment.first(half);
    pieces[count++] = segment.subspan(middle, half);
  }
  std::size_t total = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::span<const std::uint8_t> piece = pieces[k];
    const auto in = trial_in_.get(piece.size());
    const auto out = trial_out_.get(ZSTD_compressBound(piece.size()));
    if (!in || !out) return kUnknown;
    std::span<const std::uint8_t> coded_input = piece;
    if (plan.transform != Transform::kNone) {
      const std::optional<std::size_t> n = apply_transform(plan, piece, *in);
      if (!n) return kUnknown;
      coded_input = in->first(*n);
    }
    const std::size_t size = trial_coder_.compress(coded_input, *out, kTrialLevel);
    if (size == 0) return kUnknown;
    total += size;
  }
  return total;
}

}  // namespace zarvin::codec
