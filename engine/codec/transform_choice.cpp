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
// A lone candidate this far ahead is taken without a trial...
constexpr double kClearShare = 0.6;
// ... but one that splits records is refused when the trial codes it at this many times the
// plain sample or more. A record length comes from bytes that repeat at it, which whole
// records repeated give as well, and those the coder finds far better in the bytes as they
// are: on an executable's tables splitting cost 2.5 to 3.6 x, on records drawn from a few
// 10 to 20 x, and the trial showed 1.85 x and more. The trial's few pieces of records code
// to a few hundred bytes, where the planes' own tables weigh, so it understates what
// splitting gains: up to 1.2 x where splitting paid 10 to 55 %, and a sharper rule
// refused those.
constexpr double kRecordVeto = 1.5;
// In the trial, a transform must code the sample at most this share of the plain sample's
// size: ties go to the bytes as they are, which decode fastest.
constexpr double kTrialShare = 0.97;
// A transform may code no piece of the trial's sample larger than this share of the plain
// piece.
constexpr double kPieceLoss = 1.05;
// Transforms of at most this many planes have their planes coded apart in the trial.
constexpr std::size_t kMaxTrialPlanes = 8;
// The trial's zstd level: fast, and like the final levels in what it finds in a sample.
constexpr int kTrialLevel = 1;
// With a stored coder only run-length coding shrinks a segment; it is tried from this share
// of repeated bytes on.
constexpr double kRunLengthShare = 0.3;

void add(Shortlist& list, const TransformPlan& plan, double bits) noexcept {
  if (list.count < list.items.size()) list.items[list.count++] = {plan, bits};
}

// True for the planes of the records the statistics found (not of 2-, 4- or 8-byte values).
bool splits_records(const TransformPlan& plan, const SegmentStatistics& s) noexcept {
  return (plan.transform == Transform::kBytePlanes || plan.transform == Transform::kBytePlanesDelta) &&
         s.record_stride != 0 && plan.stride == s.record_stride;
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
  if (s.predictor.bits < 8) {
    add(all, {Transform::kPredictedPlanes, pack_predictor(s.predictor.params), s.predictor.rotation}, s.predictor.bits);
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
  if (list.count == 1 && first.bits <= s.entropy * kClearShare) {
    if (!splits_records(first.plan, s)) return first.plan;
    TrialSizes plain;
    TrialSizes split;
    if (!trial(TransformPlan{}, segment, plain) || !trial(first.plan, segment, split)) return first.plan;
    return static_cast<double>(split.total) < static_cast<double>(plain.total) * kRecordVeto ? first.plan : TransformPlan{};
  }

  TrialSizes plain;
  if (!trial(TransformPlan{}, segment, plain)) {
    return first.bits <= s.entropy * kDecisiveShare ? first.plan : TransformPlan{};
  }
  TransformPlan chosen{};
  std::size_t smallest = static_cast<std::size_t>(static_cast<double>(plain.total) * kTrialShare);
  for (std::size_t i = 0; i < list.count; ++i) {
    TrialSizes sizes;
    if (!trial(list.items[i].plan, segment, sizes) || sizes.total >= smallest) continue;
    // A transform that pays on some of the segment and costs on another part (a tar of
    // records and text) is refused: coded whole, the part it hurts would lose more.
    bool hurts = false;
    for (std::size_t k = 0; k < sizes.count; ++k) {
      hurts = hurts || static_cast<double>(sizes.piece[k]) > static_cast<double>(plain.piece[k]) * kPieceLoss;
    }
    if (hurts) continue;
    smallest = sizes.total;
    chosen = list.items[i].plan;
  }
  return chosen;
}

bool TransformChooser::trial(const TransformPlan& plan, std::span<const std::uint8_t> segment, TrialSizes& sizes) noexcept {
  // The sample: the whole segment when it is short, else pieces spread over it (each at a
  // multiple of the stride, so its lanes are the segment's), each transformed on its own.
  const std::size_t budget = std::max<std::size_t>(options_.sample_bytes, kMinTransformSegment);
  const std::size_t align = std::max<std::size_t>(transform_unit(plan), 8);
  // Planes of a long segment fill zstd blocks of their own, each with its own literal code;
  // the planes of a short piece would share one. So where the segment's planes are that long
  // (and few), each plane of a piece is coded on its own.
  const bool plane_wise = plane_layout(plan, segment.size()).count <= kMaxTrialPlanes &&
                          plane_layout(plan, segment.size()).length >= ZSTD_BLOCKSIZE_MAX;
  std::array<std::span<const std::uint8_t>, kTrialPieces> pieces;
  std::size_t count = 0;
  if (segment.size() <= budget + budget / 2) {
    pieces[count++] = segment;
  } else {
    count = std::min<std::size_t>(kTrialPieces, std::max<std::size_t>(2, segment.size() / (4 * budget)));
    const std::size_t length = budget / count / align * align;
    const std::size_t gap = (segment.size() - length) / (count - 1);
    for (std::size_t k = 0; k < count; ++k) pieces[k] = segment.subspan(k * gap / align * align, length);
  }
  sizes = {};
  sizes.count = count;
  for (std::size_t k = 0; k < count; ++k) {
    const std::span<const std::uint8_t> piece = pieces[k];
    const auto in = trial_in_.get(transform_room(plan, piece.size()));
    const auto out = trial_out_.get(ZSTD_compressBound(piece.size()));
    if (!in || !out) return false;
    std::span<const std::uint8_t> coded_input = piece;
    if (plan.transform != Transform::kNone) {
      const std::optional<std::size_t> n = apply_transform(plan, piece, *in);
      if (!n) return false;
      coded_input = in->first(*n);
    }
    ZstdSettings settings{kTrialLevel, {}};
    settings.search.min_match = zstd_min_match_for(plan);
    std::size_t size = 0;
    const PlaneLayout layout = plane_layout(plan, piece.size());
    if (plane_wise && layout.count > 1) {
      // The rotation byte and the tail are counted as they are.
      size = layout.first + (coded_input.size() - layout.first - layout.count * layout.length);
      for (std::size_t j = 0; j < layout.count; ++j) {
        const std::size_t part =
            trial_coder_.compress(coded_input.subspan(layout.first + j * layout.length, layout.length), *out, settings);
        if (part == 0) return false;
        size += part;
      }
    } else {
      size = trial_coder_.compress(coded_input, *out, settings);
    }
    if (size == 0) return false;
    sizes.piece[k] = size;
    sizes.total += size;
  }
  return true;
}

}  // namespace zarvin::codec
