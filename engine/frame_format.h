// The ".zrv" frame, version 2: a 38-byte header that places the frame in its stream, one
// descriptor per segment (transform and its parameter, coder, stored length), the
// segments' payloads, the CRC-32 of the chunk, and in a stream's last frame the stream's
// totals. Byte layout and rules: docs/zrv-format.md. Little-endian, no padding. Every
// length a frame may claim is bounded here, before anyone allocates for it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "common/status.h"
#include "engine/checksum.h"
#include "engine/codec/segment_codec.h"

namespace zarvin {

inline constexpr std::array<std::uint8_t, 4> kFrameMagic = {'Z', 'R', 'V', 'F'};
inline constexpr std::uint8_t kFrameVersion = 2;
// Set in the last frame of a stream, which then carries the stream's totals.
inline constexpr std::uint8_t kFrameFlagLast = 0x01;
inline constexpr std::uint8_t kFrameFlagsKnown = kFrameFlagLast;

// The writer cuts the input into chunks of kChunkLength bytes (the last one shorter) and
// each chunk into kSegmentLength-byte segments (the last one shorter), each coded alone or
// against the segment before it in its chunk (a linked segment, codec::Coder::kZstdLinked).
// 8 MiB segments keep the repeats of every zstd level's window (8 MiB at level 19); on a
// tar of C headers they give 4 % less than 4 MiB ones at level 3, 17 % less at 19.
inline constexpr std::size_t kSegmentLength = 8 * 1024 * 1024;
inline constexpr std::size_t kChunkLength = 32 * 1024 * 1024;
inline constexpr std::size_t kSegmentsPerChunk = kChunkLength / kSegmentLength;
static_assert(kChunkLength % kSegmentLength == 0);

// Field offsets of the header.
inline constexpr std::size_t kFrameVersionOffset = 4;
inline constexpr std::size_t kFrameFlagsOffset = 5;
inline constexpr std::size_t kFrameChunkLengthOffset = 6;
inline constexpr std::size_t kFrameLengthOffset = 10;
inline constexpr std::size_t kFrameIndexOffset = 14;
inline constexpr std::size_t kFrameOffsetOffset = 22;
inline constexpr std::size_t kFrameCrcBeforeOffset = 30;
inline constexpr std::size_t kFrameHeaderCrcOffset = 34;
inline constexpr std::size_t kFrameHeaderSize = 38;

// A segment descriptor: transform, its parameter, coder, stored length (u32).
inline constexpr std::size_t kDescriptorTransformOffset = 0;
inline constexpr std::size_t kDescriptorParameterOffset = 1;
inline constexpr std::size_t kDescriptorCoderOffset = 2;
inline constexpr std::size_t kDescriptorStoredLengthOffset = 3;
inline constexpr std::size_t kDescriptorSize = 7;
inline constexpr std::size_t kDescriptorCrcSize = 4;  // CRC-32 of the descriptors
inline constexpr std::size_t kChunkCrcSize = 4;
// The last frame's totals: frame count (u64), content length (u64), content CRC-32.
inline constexpr std::size_t kTotalsFrameCountOffset = 0;
inline constexpr std::size_t kTotalsLengthOffset = 8;
inline constexpr std::size_t kTotalsCrcOffset = 16;
inline constexpr std::size_t kTotalsSize = 20;

// Segments in a chunk of `chunk_length` bytes.
[[nodiscard]] constexpr std::size_t segments_in_chunk(std::uint64_t chunk_length) noexcept {
  return static_cast<std::size_t>((chunk_length + kSegmentLength - 1) / kSegmentLength);
}

// The length of segment `i` of a chunk of `chunk_length` bytes.
[[nodiscard]] constexpr std::size_t segment_length_at(std::uint64_t chunk_length, std::size_t i) noexcept {
  const std::uint64_t start = static_cast<std::uint64_t>(i) * kSegmentLength;
  return static_cast<std::size_t>(chunk_length - start < kSegmentLength ? chunk_length - start : kSegmentLength);
}

// Bytes of a frame of `chunk_length` bytes besides its payloads.
[[nodiscard]] constexpr std::uint64_t frame_overhead(std::uint64_t chunk_length, bool last) noexcept {
  return kFrameHeaderSize + kDescriptorSize * segments_in_chunk(chunk_length) + kDescriptorCrcSize + kChunkCrcSize +
         (last ? kTotalsSize : 0);
}

// The longest frame of `chunk_length` bytes: no payload is longer than its segment (one
// that does not shrink is stored as it is).
[[nodiscard]] constexpr std::uint64_t frame_length_bound(std::uint64_t chunk_length, bool last) noexcept {
  return frame_overhead(chunk_length, last) + chunk_length;
}

// The longest frame the format allows (a full chunk of stored segments, with totals).
inline constexpr std::uint64_t kMaxFrameLength = frame_length_bound(kChunkLength, true);
// No frame is shorter (an empty last frame).
inline constexpr std::uint64_t kMinFrameLength = frame_overhead(0, false);

struct FrameHeader {
  bool last = false;               // kFrameFlagLast
  std::uint32_t chunk_length = 0;  // the chunk's original length, at most kChunkLength
  std::uint32_t frame_length = 0;  // the whole frame
  std::uint64_t index = 0;         // the frame's place in its stream, from 0
  std::uint64_t offset = 0;        // content bytes before its chunk
  std::uint32_t crc_before = 0;    // CRC-32 of those bytes
};

// The header's 38 bytes (magic, version 2, flags, lengths, place, header CRC).
[[nodiscard]] std::array<std::uint8_t, kFrameHeaderSize> write_frame_header(const FrameHeader& header) noexcept;

// Checks the version 2 header at `bytes` (at least kFrameHeaderSize bytes, magic and
// version already judged) of frame number `frame` (counted from 1), and returns it.
// Refuses, in this order: a header CRC mismatch (kCorrupt), a flag this version does not
// define ("unsupported flags"), a chunk over kChunkLength (kTooLarge), a frame length
// outside [frame_overhead, frame_length_bound] of its chunk (kCorrupt).
[[nodiscard]] Result<FrameHeader> read_frame_header(std::span<const std::uint8_t> bytes, std::uint64_t frame);

// One segment's descriptor as stored.
struct SegmentDescriptor {
  codec::SegmentRecipe recipe;
  std::uint32_t stored_length = 0;
};

// Writes `d` into the kDescriptorSize bytes at `out`.
void write_descriptor(const SegmentDescriptor& d, std::uint8_t* out) noexcept;

using SegmentDescriptors = std::array<SegmentDescriptor, kSegmentsPerChunk>;

// Reads and checks the descriptors of frame number `frame` with `header`: `bytes` holds
// at least the descriptors and their CRC (kDescriptorSize * N + kDescriptorCrcSize bytes,
// N = segments_in_chunk). Refuses, in this order: a descriptor CRC mismatch (kCorrupt), a
// transform, parameter or coder the codec does not know (its reason, kUnsupported or
// kCorrupt), a first segment linked to the one before it (kCorrupt), a stored length over its segment's, stored lengths whose sum does not fill
// the frame (kCorrupt). On success the first N entries of `out` hold them.
[[nodiscard]] Status read_descriptors(const FrameHeader& header, std::span<const std::uint8_t> bytes,
                                      std::uint64_t frame, SegmentDescriptors& out);

// The last frame's totals.
struct StreamTotals {
  std::uint64_t frame_count = 0;
  std::uint64_t content_length = 0;
  std::uint32_t content_crc = 0;
};
[[nodiscard]] std::array<std::uint8_t, kTotalsSize> write_totals(const StreamTotals& totals) noexcept;
[[nodiscard]] StreamTotals read_totals(const std::uint8_t* at) noexcept;
// The totals a last frame with `header` and chunk CRC `chunk_crc` must carry.
[[nodiscard]] StreamTotals totals_of(const FrameHeader& header, std::uint32_t chunk_crc) noexcept;

// "... in frame N": the detail strings of every frame refusal end this way.
[[nodiscard]] std::string in_frame(const char* what, std::uint64_t frame);

}  // namespace zarvin
