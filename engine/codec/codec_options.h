// What a segment encoder may do, set once per encoder: the coder and its level, which
// transforms the choice may take, and how hard it looks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/status.h"
#include "engine/codec/levels.h"
#include "engine/codec/segment_recipe.h"
#include "engine/codec/zstd_coder.h"

namespace zarvin::codec {

// With links, whether segment 3 of a frame is coded against segment 2 as well (segments 2
// and 4 always are): never (a frame decodes in two parallel runs), where a trial shows the
// segment before shortens it by far (SegmentEncoder::link_pays), or always (one run).
enum class LinkThird : std::uint8_t { kNever, kWherePays, kAlways };

struct CodecOptions {
  int level = kDefaultLevel;        // the level these options were made for (informative)
  bool transforms = true;           // delta, lane delta, byte planes, run-length may be chosen
  bool formula = true;              // a segment a formula regenerates exactly becomes its record
  Coder coder = Coder::kZstd;       // kStored: every payload is the transformed bytes as they are
  // zstd: -7..-1 and 1..19 (negative: its fast levels); deflate: 1..12. A level the coder
  // does not take makes every segment stored as it is.
  int coder_level = 3;
  // zstd: overrides of the level's search parameters (the level's own where 0), for inputs
  // (a segment with the prefix it is coded against) of at least `search_from` bytes; shorter
  // ones get the level's own search (a larger table only costs them its setting up).
  ZstdSearch zstd_search;
  std::size_t search_from = 0;
  // zstd: a segment given the segment before it in its frame may be coded against those
  // original bytes (coder kZstdLinked), which its decoder then needs first.
  bool link = false;
  LinkThird link_third = LinkThird::kNever;
  // zstd: a segment that looks random (looks_dense) and that no transform changes is coded
  // under kDenseSettings instead, and segments 2 and 4 of a frame link as where `link` is set.
  bool dense = false;
  // The choice measures statistics on up to this many bytes of a segment (spread across it).
  std::size_t sample_bytes = 32 * 1024;
  // When the statistics leave several transforms close, up to this many of them (and no
  // transform) are tried on the sample at a fast level; 0: the statistics alone decide.
  int trial_candidates = 2;
};

// Bytes that look random to a sample hold no short repeats a deeper search could find, only
// repeats of longer strings (whole compressed files stored twice), which a table of recent
// positions forgets within a segment of such bytes: zstd's level 4 skips ahead over them
// (the lazy levels above it search every position), and its long-distance matcher finds
// repeats of 64 bytes and more across the whole window.
inline constexpr ZstdSettings kDenseSettings{4, {.long_match = 64}};
// A sample's bytes at this many bits each or more look random (text and code: 4 to 6.5).
inline constexpr double kDenseBits = 7.9;

// True when the bytes of a sample of `segment` (16 pieces of 1 KiB spread across it, or all
// of a shorter one) carry at least kDenseBits bits each (order-0 entropy). Pure; thread-safe.
[[nodiscard]] bool looks_dense(std::span<const std::uint8_t> segment) noexcept;

// The options of `level` (kMinFastLevel..-1 or kMinLevel..kMaxLevel). Refuses (kInvalidArgument,
// with the accepted range in the reason) any other level, 0 included.
[[nodiscard]] Result<CodecOptions> codec_options_for_level(int level);

}  // namespace zarvin::codec
