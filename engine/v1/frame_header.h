// The header of a version 1 frame: magic, version, flags, the two lengths and the header
// CRC (18 bytes). Apart from the package that follows it, so that the dispatch on the
// version needs nothing of the package engine.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zarvin::v1 {

inline constexpr std::array<std::uint8_t, 4> kFrameMagic = {'Z', 'R', 'V', 'F'};
inline constexpr std::uint8_t kFrameVersion = 1;
// Set in the last frame of a stream: a stream cut at a frame boundary is then told from a
// whole one. A flagged frame may still be followed by another stream's frames.
inline constexpr std::uint8_t kFrameFlagLast = 0x01;
inline constexpr std::uint8_t kFrameFlagsKnown = kFrameFlagLast;

// Field offsets of the header.
inline constexpr std::size_t kFrameVersionOffset = 4;
inline constexpr std::size_t kFrameFlagsOffset = 5;
inline constexpr std::size_t kFrameChunkLengthOffset = 6;
inline constexpr std::size_t kFrameLengthOffset = 10;
inline constexpr std::size_t kFrameHeaderCrcOffset = 14;
inline constexpr std::size_t kFrameHeaderSize = 18;
}  // namespace zarvin::v1
