// The compression levels a caller may ask for, as zstd users know them: 1 (fastest) to 19
// (smallest), default 3, and the --fast levels -1 (fast) to -7 (fastest).
#pragma once

namespace zarvin::codec {

inline constexpr int kMinLevel = 1;
inline constexpr int kMaxLevel = 19;
inline constexpr int kDefaultLevel = 3;
// --fast=N is level -N; levels -1 .. kMinFastLevel trade size for speed below level 1.
inline constexpr int kMinFastLevel = -7;

// True for every level codec_options_for_level accepts: kMinFastLevel..-1 and kMinLevel..kMaxLevel.
[[nodiscard]] constexpr bool is_valid_level(int level) noexcept {
  return (level >= kMinFastLevel && level <= -1) || (level >= kMinLevel && level <= kMaxLevel);
}

}  // namespace zarvin::codec
