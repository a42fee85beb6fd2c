// One frame on its way back to its chunk, as decompress_stream and the push decompressor
// hand it to the pool: the frame's bytes in (in `frame`, or lent by the source), its
// checked chunk out. Both buffers may be longer than what they hold (they are reused from
// frame to frame).
#pragma once

#include <cstdint>
#include <new>
#include <span>

#include "common/status.h"
#include "common/thread_pool.h"
#include "engine/frame_codec.h"
#include "engine/internal/buffers.h"
#include "engine/internal/frame_reader.h"
#include "engine/internal/segment_workers.h"
#include "engine/internal/stream_pipeline.h"

namespace zarvin {

struct FrameDecodeJob {
  FrameHeaderInfo header;
  std::uint64_t number = 0;  // counted from 1 over the whole input
  ByteBuffer frame;          // the whole frame, then unused bytes
  // The whole frame where the source lent it (`frame` then unused); empty otherwise.
  std::span<const std::uint8_t> lent;
  ByteBuffer chunk;          // the chunk, then unused bytes
  DecoderShelf* decoders = nullptr;
  SegmentCounter* progress = nullptr;
  Status status;
  ChunkTask task;  // last: waited for before the buffers it works on go

  [[nodiscard]] std::span<const std::uint8_t> chunk_bytes() const noexcept {
    return {chunk.data(), header.chunk_length};
  }
  [[nodiscard]] std::span<const std::uint8_t> frame_bytes() const noexcept {
    return lent.empty() ? std::span<const std::uint8_t>(frame.data(), header.frame_length) : lent;
  }

  // Decodes and checks the frame into `chunk` (on `pool`'s workers, or this thread when
  // null); the result is in `status`.
  void run(ThreadPool* pool) noexcept {
    try {
      chunk.ensure(header.chunk_length);
      status = decode_frame_into(frame_bytes(), header, number,
                                 std::span<std::uint8_t>(chunk.data(), header.chunk_length), pool, *decoders,
                                 progress);
    } catch (const std::bad_alloc&) {
      status = Status(StatusCode::kOutOfMemory, "out of memory");
    }
  }
};

}  // namespace zarvin
