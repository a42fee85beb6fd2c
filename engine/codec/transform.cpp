// Dispatch from a plan to the transform kernels.
#include "engine/codec/transform.h"

#include <algorithm>

#include "engine/codec/byte_planes.h"
#include "engine/codec/lane_delta.h"
#include "engine/codec/predicted_planes.h"
#include "engine/codec/run_length.h"
#include "engine/codec/word_delta.h"

namespace zarvin::codec {

// Shapes a plan's output and dispatches the rewrite, keeping no state between calls. The functions
// must agree on one layout: predicted planes put a rotation byte first, so their room is n + 1,
// their planes start at offset 1 and apply_transform returns src.size() + 1. A new transform that
// writes planes needs a case in each switch here, or its output is treated as one plane.
std::size_t transform_room(const TransformPlan& plan, std::size_t n) noexcept {
  return plan.transform == Transform::kPredictedPlanes ? n + 1 : n;
}

std::size_t transform_unit(const TransformPlan& plan) noexcept {
  if (plan.transform != Transform::kPredictedPlanes) return plan.stride;
  // The stride byte is a packed parameter here, not a length: width 4 with 2 channels gives 8. One
  // that does not unpack yields 1.
  const std::optional<PredictorParams> p = unpack_predictor(plan.stride);
  return p ? std::size_t{p->width} * p->channels : 1;
}

PlaneLayout plane_layout(const TransformPlan& plan, std::size_t n) noexcept {
  std::size_t first = 0;
  std::size_t width = 1;
  switch (plan.transform) {
    case Transform::kBytePlanes:
    case Transform::kBytePlanesDelta:
    case Transform::kWordDeltaPlanes: width = plan.stride; break;
    case Transform::kPredictedPlanes: {
      const std::optional<PredictorParams> p = unpack_predictor(plan.stride);
      first = 1;
      width = p ? p->width : 1;
      break;
    }
    default: break;
  }
  if (width <= 1 || n < width) return {0, 1, n};
  // The division leaves the tail out: n = 1003 at width 4 gives planes of 250 bytes, with 3 tail
  // bytes after them.
  return {first, width, n / width};
}

int zstd_min_match_for(const TransformPlan& plan) noexcept {
  constexpr int kPlanesMinMatch = 7;
  switch (plan.transform) {
    case Transform::kBytePlanes:
    case Transform::kBytePlanesDelta:
    case Transform::kWordDeltaPlanes:
    case Transform::kPredictedPlanes: return kPlanesMinMatch;
    default: return 0;
  }
}

std::optional<std::size_t> apply_transform(const TransformPlan& plan, std::span<const std::uint8_t> src,
                                           std::span<std::uint8_t> dst) noexcept {
  // Run-length may get a dst shorter than src, so the min keeps first() in range; the word delta
  // kernel requires equal sizes, so a longer dst is cut.
  const std::span<std::uint8_t> same = dst.first(std::min(dst.size(), src.size()));
  switch (plan.transform) {
    case Transform::kNone: std::copy(src.begin(), src.end(), same.begin()); return src.size();
    case Transform::kByteDelta: lane_delta_encode(src, same, 1); return src.size();
    case Transform::kLaneDelta: lane_delta_encode(src, same, plan.stride); return src.size();
    case Transform::kBytePlanes: byte_planes_split(src, same, plan.stride, false); return src.size();
    case Transform::kBytePlanesDelta: byte_planes_split(src, same, plan.stride, true); return src.size();
    case Transform::kRunLength: return run_length_encode(src, dst);
    case Transform::kWordDeltaPlanes: word_delta_planes_encode(src, same, plan.stride); return src.size();
    case Transform::kPredictedPlanes: {
      const std::optional<PredictorParams> p = unpack_predictor(plan.stride);
      // Rotation must be below the value's bit count, 0 to 31 at width 4. The size test must
      // precede dst.first below.
      if (!p || plan.rotation >= 8u * p->width || dst.size() < src.size() + 1) return std::nullopt;
      predicted_planes_encode(src, dst.first(src.size() + 1), *p, plan.rotation);
      return src.size() + 1;
    }
    case Transform::kFormula: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace zarvin::codec
