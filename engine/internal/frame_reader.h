// The one frame reader: decompress_stream and list_stream step through a stream with it,
// so both check the same rules in the same order. Each frame's header is validated by
// peek_frame and its place by a StreamChecker before anything is allocated for it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "common/status.h"
#include "common/thread_pool.h"
#include "engine/frame_codec.h"
#include "engine/internal/buffers.h"
#include "engine/internal/segment_workers.h"
#include "engine/stream.h"

namespace zarvin {

// The chunk CRC-32 that the whole frame `frame` (with header `header`) stores.
[[nodiscard]] std::uint32_t stored_chunk_crc(std::span<const std::uint8_t> frame, const FrameHeaderInfo& header) noexcept;

// Checks and decodes the whole frame `frame` (header `header` from peek_frame, place
// checked) into `out`, exactly header.chunk_length bytes, and checks its chunk CRC-32.
// Refusals name frame `number`. Segments decode on `pool` (null: the calling thread)
// with decoders from `decoders`; `progress` (if any) counts the stored bytes decoded.
// Thread-safe.
[[nodiscard]] Status decode_frame_into(std::span<const std::uint8_t> frame, const FrameHeaderInfo& header,
                                       std::uint64_t number, std::span<std::uint8_t> out, ThreadPool* pool,
                                       DecoderShelf& decoders, SegmentCounter* progress = nullptr);

class FrameReader {
 public:
  explicit FrameReader(ByteSource& in) noexcept : in_(in) {}

  // Reads the next frame's header and checks it and its place in the stream. nullopt when
  // the input ends where it may (after a whole stream); else the refusal or the source's
  // failure. Call read_frame() or list_frame() before the next call.
  [[nodiscard]] Result<std::optional<FrameHeaderInfo>> next();
  // The number (from 1) of the frame whose header next() returned.
  [[nodiscard]] std::uint64_t number() const noexcept { return checker_.next_frame_number(); }

  // The whole current frame, header first: where the source lent it, or else in the front
  // of `buffer`; "truncated" when the input ends first. The frame is then taken as read
  // (its payloads are not checked). Lent bytes stay valid as long as the source.
  [[nodiscard]] Result<std::span<const std::uint8_t>> read_frame(ByteBuffer& buffer);

  // Walks the rest of the current frame without keeping its payloads, filling `info`;
  // the frame is then taken as read.
  [[nodiscard]] Status list_frame(FrameInfo& info);

 private:
  ByteSource& in_;
  StreamChecker checker_;
  std::array<std::uint8_t, kFramePeekLength> head_{};
  std::span<const std::uint8_t> head_view_;  // the header's bytes: in head_, or lent
  bool lent_ = false;                        // whether the source lent them
  FrameHeaderInfo header_;
};

}  // namespace zarvin
