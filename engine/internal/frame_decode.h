// The reader of version 2 frames: the header, the descriptors and the totals checked,
// the segments decoded on a pool, the chunk's CRC-32 checked; and the listing's walk
// over a frame that skips its payloads.
#pragma once

#include <cstdint>
#include <span>

#include "common/status.h"
#include "common/thread_pool.h"
#include "engine/frame_codec.h"
#include "engine/frame_format.h"
#include "engine/internal/segment_workers.h"
#include "engine/stream.h"

namespace zarvin {

// peek_frame for a frame whose version byte is 2 (`bytes` as peek_frame's).
[[nodiscard]] Result<FrameHeaderInfo> peek_frame_v2(std::span<const std::uint8_t> bytes, std::uint64_t frame_number);

// The chunk CRC-32 a whole version 2 frame stores.
[[nodiscard]] std::uint32_t stored_chunk_crc_v2(std::span<const std::uint8_t> frame, const FrameHeaderInfo& header) noexcept;

// Checks and decodes the whole version 2 frame `frame` (header from peek_frame_v2) into
// `out` (exactly its chunk length): descriptors, totals, each segment with a decoder from
// `decoders` as a task of `pool` (null: the calling thread), each segment's CRC-32 taken
// by the task that decoded it, the chunk's CRC-32. Refusals name frame `number`.
// `progress` (if any) gets each segment's stored length once it is decoded.
[[nodiscard]] Status decode_frame_v2(std::span<const std::uint8_t> frame, const FrameHeaderInfo& header,
                                     std::uint64_t number, std::span<std::uint8_t> out, ThreadPool* pool,
                                     DecoderShelf& decoders, SegmentCounter* progress = nullptr);

// Reads the rest of a version 2 frame from `body` (the bytes after its header): checks
// what decode_frame_v2 checks short of decoding, skips the payloads, fills `info`'s
// segments and sets `chunk_crc` to the stored CRC-32.
[[nodiscard]] Status list_frame_v2(ByteSource& body, const FrameHeaderInfo& header, std::uint64_t number,
                                   FrameInfo& info, std::uint32_t& chunk_crc);

}  // namespace zarvin
