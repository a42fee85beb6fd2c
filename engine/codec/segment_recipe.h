// How one segment was coded: the transform (with its stride) and the coder, the three values
// a frame stores beside the segment's payload.
#pragma once

#include <cstdint>

#include "common/status.h"

namespace zarvin::codec {

// The reversible rewrite of a segment's bytes before its coder; the value is stored in frames.
enum class Transform : std::uint8_t {
  kNone = 0,              // the bytes as they are
  kByteDelta = 1,         // each byte minus the one before it (mod 256)
  kLaneDelta = 2,         // each byte minus the byte `stride` places before it
  kBytePlanes = 3,        // byte j of every `stride`-byte value (or record) gathered into plane j
  kBytePlanesDelta = 4,   // lane delta of `stride`, then byte planes of `stride`
  kRunLength = 5,         // runs of one value as (count, value) tokens, the rest as literals
  kFormula = 6,           // a formula record that regenerates the whole segment
  kWordDeltaPlanes = 7,   // delta of whole `stride`-byte integers, zigzag-mapped, in byte planes
  kPredictedPlanes = 8,   // residuals of integers against a smoothed prediction, in byte planes
};

// The coder that writes a segment's payload; the value is stored in frames. kZstdLinked is
// zstd with the original bytes of the segment before it (in the same frame) as a prefix.
enum class Coder : std::uint8_t { kStored = 0, kDeflate = 1, kZstd = 2, kZstdLinked = 3 };

inline constexpr std::uint8_t kMinLaneStride = 2;

struct SegmentRecipe {
  Transform transform = Transform::kNone;
  // Lane delta and both byte-plane transforms: the value or record length, 2..255 (the
  // choice takes 2, 4, 8 and a record length it detects); word delta: 2, 4 or 8; predicted
  // planes: the predictor's parameter byte (predicted_planes.h); else 1.
  std::uint8_t stride = 1;
  Coder coder = Coder::kStored;
  friend bool operator==(const SegmentRecipe&, const SegmentRecipe&) = default;
};

// The recipe of the three values a frame stores. Refuses an unknown transform or coder value
// (kUnsupported: a later writer's), and a stride the transform does not take or a formula
// record behind a coder (kCorrupt); the reason names the value.
[[nodiscard]] Result<SegmentRecipe> parse_recipe(std::uint8_t transform, std::uint8_t stride, std::uint8_t coder);

// Short lower-case names for listings: "none", "byte-delta", "lane-delta", "byte-planes",
// "byte-planes-delta", "run-length", "formula", "word-delta-planes", "predicted-planes";
// "stored", "deflate", "zstd", "zstd-linked"; "unknown" otherwise.
[[nodiscard]] const char* transform_name(Transform transform) noexcept;
[[nodiscard]] const char* coder_name(Coder coder) noexcept;

}  // namespace zarvin::codec
