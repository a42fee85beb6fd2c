// The ".zrv" frame of version 1: an 18-byte header, one "ZRGZ" package of one chunk of the input, and
// the CRC-32 of the chunk. Byte layout and rules: docs/zrv-format.md. Little-endian, no
// padding. Every length a frame may claim is bounded here, before anyone allocates for it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "common/status.h"
#include "engine/checksum.h"
#include "engine/frame_format.h"
#include "engine/v1/frame_header.h"
#include "orchestrator/package.h"

namespace zarvin::v1 {

// Version 1 cuts the input into chunks of kChunkLength bytes (the last one shorter) and
// each chunk into kSegmentLength-byte segments.
inline constexpr std::size_t kSegmentLength = 512 * 1024;
inline constexpr std::size_t kChunkLength = 32 * 1024 * 1024;
inline constexpr std::size_t kSegmentsPerChunk = kChunkLength / kSegmentLength;
static_assert(kChunkLength % kSegmentLength == 0 && kSegmentLength % kSegmentSizeUnit == 0);
static_assert(kSegmentLength / kSegmentSizeUnit <= 0xFFFF && kSegmentsPerChunk <= kMaxSegments);

inline constexpr std::size_t kFrameTrailerSize = 4;  // CRC-32 of the chunk
inline constexpr std::size_t kFrameOverhead = kFrameHeaderSize + kFrameTrailerSize;

// Segments in a chunk of `chunk_length` bytes.
[[nodiscard]] constexpr std::size_t segments_in_chunk(std::uint64_t chunk_length) noexcept {
  return static_cast<std::size_t>((chunk_length + kSegmentLength - 1) / kSegmentLength);
}

// The longest package a frame of `chunk_length` bytes may hold: header, tables, and no
// payload longer than its segment (a segment that does not shrink is stored as it is).
[[nodiscard]] constexpr std::uint64_t package_length_bound(std::uint64_t chunk_length) noexcept {
  return kPackageHeaderSize + kSegmentTableEntrySize * segments_in_chunk(chunk_length) + chunk_length;
}

// The longest frame version 1 allows (a full chunk of stored segments), and the shortest
// (an empty chunk).
inline constexpr std::uint64_t kMaxFrameLength = kFrameOverhead + package_length_bound(kChunkLength);
inline constexpr std::uint64_t kMinFrameLength = kFrameOverhead + kPackageHeaderSize;

struct FrameHeader {
  std::uint32_t chunk_length = 0;  // the chunk's original length, at most kChunkLength
  std::uint32_t frame_length = 0;  // header + package + trailer
  bool last = false;               // kFrameFlagLast
  [[nodiscard]] std::uint32_t package_length() const noexcept {
    return frame_length - static_cast<std::uint32_t>(kFrameOverhead);
  }
};

// The 18 header bytes of a frame (magic, version 1, flags, both lengths, header CRC).
[[nodiscard]] std::array<std::uint8_t, kFrameHeaderSize> write_frame_header(const FrameHeader& header) noexcept;

// Checks the header of frame number `frame` (counted from 1) and returns its lengths.
// `bytes` holds what the stream has at the frame's start, up to kFrameHeaderSize bytes
// (fewer only where the stream ends). Refuses, in this order: a wrong magic ("not a .zrv
// stream" for frame 1, "trailing bytes after frame N-1 are not a frame" later; kCorrupt),
// a stream ending inside the header ("truncated"), an unknown version ("unsupported
// version V"; kUnsupported), a header CRC mismatch (kCorrupt), a flag this version does
// not define ("unsupported flags"), a chunk over kChunkLength (kTooLarge), a frame length that does
// not fit the chunk (below the smallest package or above package_length_bound; kCorrupt).
[[nodiscard]] Result<FrameHeader> read_frame_header(std::span<const std::uint8_t> bytes, std::uint64_t frame);

// Checks that the start of a frame's package (at least its header and both tables, or all
// of it) agrees with the frame: magic "ZRGZ", version 1, original_size the chunk length,
// the format's segment length and count, and tables whose payloads fill exactly the
// package length. The refusal (kCorrupt, or kTruncated where `package` is shorter than its
// own tables) names the frame. On success the tables end at
// kPackageHeaderSize + kSegmentTableEntrySize * segments_in_chunk(header.chunk_length).
[[nodiscard]] Status check_package_against_frame(const FrameHeader& header, std::span<const std::uint8_t> package,
                                                 std::uint64_t frame);

}  // namespace zarvin::v1
