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
  std::uint8_t stride = 1;    // the recipe's parameter byte
  std::uint8_t rotation = 0;  // predicted planes: the bit plane 0 starts at; else 0
  friend bool operator==(const TransformPlan&, const TransformPlan&) = default;
};

// The room apply_transform needs for `plan` on n bytes: n + 1 for predicted planes (their
// rotation byte comes first), else n (run-length reports a rewrite that does not fit).
[[nodiscard]] std::size_t transform_room(const TransformPlan& plan, std::size_t n) noexcept;

// The bytes of one value of `plan` (its stride; predicted planes: the values of all their
// channels): a piece of a segment that starts at a multiple of it is rewritten as the segment is.
[[nodiscard]] std::size_t transform_unit(const TransformPlan& plan) noexcept;

// Where `plan`'s rewrite of n bytes keeps its byte planes: `count` planes of `length` bytes
// from `first`. count 1 for a transform that writes no planes.
struct PlaneLayout {
  std::size_t first = 0;
  std::size_t count = 1;
  std::size_t length = 0;
};
[[nodiscard]] PlaneLayout plane_layout(const TransformPlan& plan, std::size_t n) noexcept;

// The zstd minimum match length that suits `plan`'s output, or 0 for the level's own: byte
// planes hold one significance of many values each, where short matches are mostly chance
// repeats (in noise bits above all) that cost more than the literals they replace.
[[nodiscard]] int zstd_min_match_for(const TransformPlan& plan) noexcept;

// Writes `plan`'s rewrite of `src` into dst and returns its length: src.size() for every
// transform but run-length, whose coding returns nullopt when it does not fit dst, and
// predicted planes (src.size() + 1). kNone copies; kFormula is not a rewrite (nullopt), nor
// is a predicted-planes plan whose parameter or rotation the format does not take.
// REQUIRES: dst.size() >= transform_room(plan, src.size()) for every transform but
// run-length; no overlap.
[[nodiscard]] std::optional<std::size_t> apply_transform(const TransformPlan& plan, std::span<const std::uint8_t> src,
                                                         std::span<std::uint8_t> dst) noexcept;

}  // namespace zarvin::codec
