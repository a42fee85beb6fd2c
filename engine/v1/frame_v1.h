// Reading version 1 frames: one "ZRGZ" package per frame, each frame checked on its own.
// Kept apart from the current format: nothing writes version 1 any more, and nothing of
// the current format depends on this folder or on the package engine beneath it.
#pragma once

#include <cstdint>
#include <span>

#include "common/status.h"
#include "common/thread_pool.h"
#include "engine/frame_codec.h"
#include "engine/stream.h"
#include "engine/v1/frame_header.h"

namespace zarvin::v1 {

// The longest version 1 frame (a full chunk of stored segments).
[[nodiscard]] std::uint64_t max_frame_length() noexcept;

// peek_frame for a frame whose version byte is 1.
[[nodiscard]] Result<FrameHeaderInfo> peek_frame(std::span<const std::uint8_t> bytes, std::uint64_t frame_number);

// The chunk CRC-32 a whole version 1 frame stores (its last 4 bytes).
[[nodiscard]] std::uint32_t stored_chunk_crc(std::span<const std::uint8_t> frame) noexcept;

// Decodes the whole frame `frame` (header checked by peek_frame) into `out`, exactly its
// chunk length: package against frame, package, chunk CRC-32. Refusals name the frame.
[[nodiscard]] Status decode_frame_into(std::span<const std::uint8_t> frame, const FrameHeaderInfo& header,
                                       std::uint64_t number, std::span<std::uint8_t> out, ThreadPool* pool);

// Reads the rest of the frame whose header is `header` from `body` (which gives the bytes
// after the header) into `info`'s segments, skipping the payloads (only their first bytes
// are seen, to tell how a segment was stored); sets `chunk_crc` to the stored CRC-32.
[[nodiscard]] Status list_frame(ByteSource& body, const FrameHeaderInfo& header, std::uint64_t number,
                                FrameInfo& info, std::uint32_t& chunk_crc);

}  // namespace zarvin::v1
