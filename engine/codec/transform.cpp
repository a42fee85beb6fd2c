// Dispatch from a plan to the transform kernels.
#include "engine/codec/transform.h"

#include <algorithm>

#include "engine/codec/byte_planes.h"
#include "engine/codec/lane_delta.h"
#include "engine/codec/run_length.h"
#include "engine/codec/word_delta.h"

namespace zarvin::codec {

std::optional<std::size_t> apply_transform(const TransformPlan& plan, std::span<const std::uint8_t> src,
                                           std::span<std::uint8_t> dst) noexcept {
  const std::span<std::uint8_t> same = dst.first(std::min(dst.size(), src.size()));
  switch (plan.transform) {
    case Transform::kNone: std::copy(src.begin(), src.end(), same.begin()); return src.size();
    case Transform::kByteDelta: lane_delta_encode(src, same, 1); return src.size();
    case Transform::kLaneDelta: lane_delta_encode(src, same, plan.stride); return src.size();
    case Transform::kBytePlanes: byte_planes_split(src, same, plan.stride, false); return src.size();
    case Transform::kBytePlanesDelta: byte_planes_split(src, same, plan.stride, true); return src.size();
    case Transform::kRunLength: return run_length_encode(src, dst);
    case Transform::kWordDeltaPlanes: word_delta_planes_encode(src, same, plan.stride); return src.size();
    case Transform::kFormula: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace zarvin::codec
