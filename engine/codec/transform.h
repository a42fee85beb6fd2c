// The transforms a segment encoder applies, by plan: one call that rewrites a segment (or a
// sample of it) as a recipe's transform says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/codec/segment_recipe.h"

namespace zarvin::codec {

struct TransformPlan {
  Transform transform = Transform::kNone;
  std::uint8_t stride = 1;
  friend bool operator==(const TransformPlan&, const TransformPlan&) = default;
};

// Writes `plan`'s rewrite of `src` into dst and returns its length: src.size() for every
// transform but run-length, whose coding returns nullopt when it does not fit dst. kNone
// copies; kFormula is not a rewrite (nullopt). REQUIRES: dst.size() >= src.size() for every
// transform but run-length; no overlap.
[[nodiscard]] std::optional<std::size_t> apply_transform(const TransformPlan& plan, std::span<const std::uint8_t> src,
                                                         std::span<std::uint8_t> dst) noexcept;

}  // namespace zarvin::codec
