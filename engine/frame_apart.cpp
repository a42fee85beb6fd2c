// A frame decoded apart: decode_frame's checks, with the chunk decoded into a buffer that
// is neither zero-filled nor in small pages (a zero-filled vector took as long as the
// decoding), and copied out only once checked.
#include "engine/frame_apart.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "engine/internal/buffers.h"
#include "engine/internal/frame_reader.h"
#include "engine/internal/segment_workers.h"

namespace zarvin {

Result<std::size_t> decode_frame_apart(std::span<const std::uint8_t> frame, StreamChecker& checker,
                                       std::span<std::uint8_t> out, ThreadPool* pool) {
  const std::uint64_t number = checker.next_frame_number();
  Result<FrameHeaderInfo> header = peek_frame(frame.first(std::min(frame.size(), kFramePeekLength)), number);
  if (!header) return header.status();
  if (Status s = checker.check_place(*header); !s) return s;
  if (frame.size() < header->frame_length) return Status(StatusCode::kTruncated, "truncated");
  if (frame.size() > header->frame_length) return Status(StatusCode::kInvalidArgument, "bytes after the frame's end");
  const std::size_t length = header->chunk_length;
  try {
    ByteBuffer chunk;
    chunk.ensure(length);
    DecoderShelf decoders([] { return std::make_unique<codec::SegmentDecoder>(); });
    if (Status s = decode_frame_into(frame, *header, number, std::span<std::uint8_t>(chunk.data(), length), pool,
                                     decoders);
        !s) {
      return s;
    }
    if (length > out.size()) {
      return Status(StatusCode::kTooLarge, "a chunk of " + std::to_string(length) +
                                               " bytes exceeds the destination of " + std::to_string(out.size()) +
                                               " bytes");
    }
    if (length > 0) std::memcpy(out.data(), chunk.data(), length);
  } catch (const std::bad_alloc&) {
    return Status(StatusCode::kOutOfMemory, "out of memory");
  }
  checker.advance(*header, stored_chunk_crc(frame, *header));
  return length;
}

}  // namespace zarvin
