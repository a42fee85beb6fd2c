// The writer of version 2 frames in two steps: a chunk's segments coded (on a pool, in
// any order), then the frame's bytes placed at its position in the stream. The stream
// engine places each frame only when it is written, in order, so chunks are coded in
// parallel although each frame names the CRC-32 of every chunk before it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/status.h"
#include "common/thread_pool.h"
#include "engine/codec/segment_codec.h"
#include "engine/frame_codec.h"
#include "engine/frame_format.h"
#include "engine/internal/segment_workers.h"

namespace zarvin {

// A chunk's coded segments, before the frame is placed. Reused from chunk to chunk (the
// payload vectors keep their room).
struct CodedChunk {
  std::uint32_t chunk_length = 0;
  bool last = false;
  std::size_t segments = 0;
  std::array<codec::EncodedSegment, kSegmentsPerChunk> parts;
  std::uint32_t chunk_crc = 0;  // CRC-32 of the chunk

  // The whole frame's length.
  [[nodiscard]] std::uint64_t frame_length() const noexcept;
};

// Codes each segment of `chunk` (at most kChunkLength bytes) with an encoder from
// `encoders`, as tasks of `pool` (null: the calling thread), and takes the chunk's CRC-32
// from its segments'. The result depends only on the chunk and the encoders' options.
// `progress` (if any) gets each segment's length once it is coded. Fails with the
// encoder's failure or kOutOfMemory.
[[nodiscard]] Status code_chunk(std::span<const std::uint8_t> chunk, bool last, EncoderShelf& encoders,
                                ThreadPool* pool, CodedChunk& out, SegmentCounter* progress = nullptr);

// The frame's bytes before its payloads (header, descriptors, their CRC) and after them
// (chunk CRC, and the totals in a last frame), for the frame at `position`.
struct FrameEnvelope {
  std::vector<std::uint8_t> head;
  std::vector<std::uint8_t> tail;
};
void place_frame(const CodedChunk& coded, const FramePosition& position, FrameEnvelope& out);

// The encoders' options for a stream level; kInvalidArgument for a level out of range.
[[nodiscard]] Result<codec::CodecOptions> codec_options_of(const StreamCompressOptions& options);

}  // namespace zarvin
