// Recipe values as frames store them: parsing, and names for listings.
#include "engine/codec/segment_recipe.h"

#include <string>

#include "engine/codec/predicted_planes.h"

namespace zarvin::codec {
namespace {

// Turns the three bytes a frame stores into a typed recipe, and typed values into words for
// listings. parse_recipe tests both ranges before it casts, so its later rules on stride and coder
// see only declared values, and its messages can use the name functions. It keeps no state and
// changes nothing when it refuses. The two limits here must name the highest enumerators: a
// transform added above kPredictedPlanes would be refused as unknown until the limit moves.
constexpr std::uint8_t kLastTransform = static_cast<std::uint8_t>(Transform::kPredictedPlanes);
constexpr std::uint8_t kLastCoder = static_cast<std::uint8_t>(Coder::kZstdLinked);

// Byte delta is left out: its lag is fixed, so it falls under the rule that demands stride 1.
bool takes_lane_stride(Transform t) noexcept {
  return t == Transform::kLaneDelta || t == Transform::kBytePlanes || t == Transform::kBytePlanesDelta;
}

}  // namespace

Result<SegmentRecipe> parse_recipe(std::uint8_t transform, std::uint8_t stride, std::uint8_t coder) {
  if (transform > kLastTransform) {
    return Result<SegmentRecipe>(StatusCode::kUnsupported, "unknown segment transform " + std::to_string(transform));
  }
  if (coder > kLastCoder) {
    return Result<SegmentRecipe>(StatusCode::kUnsupported, "unknown segment coder " + std::to_string(coder));
  }
  const SegmentRecipe r{static_cast<Transform>(transform), stride, static_cast<Coder>(coder)};
  const bool word = r.transform == Transform::kWordDeltaPlanes;
  // One rule applies to each transform: word delta with stride 3 is refused, lane delta accepts 3
  // but not 1, and run-length accepts only 1.
  const bool stride_ok = word                                            ? (stride == 2 || stride == 4 || stride == 8)
                         : r.transform == Transform::kPredictedPlanes ? unpack_predictor(stride).has_value()
                         : takes_lane_stride(r.transform)             ? stride >= kMinLaneStride
                                                                      : stride == 1;
  if (!stride_ok) {
    return Result<SegmentRecipe>(StatusCode::kCorrupt, std::string("segment transform ") + transform_name(r.transform) +
                                                           " with stride " + std::to_string(stride));
  }
  // The decoder expands a formula payload without running a coder, so another coder value here
  // would otherwise go unnoticed.
  if (r.transform == Transform::kFormula && r.coder != Coder::kStored) {
    return Result<SegmentRecipe>(StatusCode::kCorrupt, std::string("formula record behind coder ") + coder_name(r.coder));
  }
  return r;
}

const char* transform_name(Transform transform) noexcept {
  switch (transform) {
    case Transform::kNone: return "none";
    case Transform::kByteDelta: return "byte-delta";
    case Transform::kLaneDelta: return "lane-delta";
    case Transform::kBytePlanes: return "byte-planes";
    case Transform::kBytePlanesDelta: return "byte-planes-delta";
    case Transform::kRunLength: return "run-length";
    case Transform::kFormula: return "formula";
    case Transform::kWordDeltaPlanes: return "word-delta-planes";
    case Transform::kPredictedPlanes: return "predicted-planes";
  }
  // Reached only by a value that matches no enumerator, such as one cast from an unchecked byte.
  return "unknown";
}

const char* coder_name(Coder coder) noexcept {
  switch (coder) {
    case Coder::kStored: return "stored";
    case Coder::kDeflate: return "deflate";
    case Coder::kZstd: return "zstd";
    case Coder::kZstdLinked: return "zstd-linked";
  }
  return "unknown";
}

}  // namespace zarvin::codec
