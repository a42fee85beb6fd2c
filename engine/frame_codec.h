// One frame at a time: the unit compress_stream writes and decompress_stream and
// list_stream read, public so that callers who cut, spread or join a stream themselves
// (push contexts, writers on several machines) produce and check exactly the same bytes.
// Byte layout and rules: docs/zrv-format.md.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/status.h"
#include "common/thread_pool.h"
#include "engine/checksum.h"
#include "engine/stream_options.h"

namespace zarvin {

// Where a frame sits in its stream: its index (the first frame is 0), the content bytes
// before its chunk, and the CRC-32 of those bytes (chunk_crc32 of every earlier chunk,
// joined with crc32_combine; 0 before the first).
struct FramePosition {
  std::uint64_t index = 0;
  std::uint64_t offset = 0;
  std::uint32_t crc_before = 0;

  friend bool operator==(const FramePosition&, const FramePosition&) = default;
};

// The position of the frame after one at `position` whose chunk is `chunk`.
[[nodiscard]] FramePosition next_position(const FramePosition& position, std::span<const std::uint8_t> chunk) noexcept;
// The same from the chunk's length and CRC-32.
[[nodiscard]] FramePosition next_position(const FramePosition& position, std::uint64_t chunk_length,
                                          std::uint32_t chunk_crc) noexcept;

// The chunk length a writer at `level` uses unless StreamCompressOptions::chunk_length
// says otherwise: every frame but a stream's last holds exactly this many bytes. Shorter
// at the fastest levels, so that a file of a few MiB codes on many cores at once (the
// bytes depend on the level, never on the thread count); kMaxChunkLength from level 2 on,
// and for a level out of range.
[[nodiscard]] std::size_t chunk_length_for_level(int level) noexcept;
// The default level's chunk length, kMaxChunkLength.
[[nodiscard]] std::size_t chunk_length() noexcept;
// The chunk length a writer with `options` uses: options.chunk_length, or
// chunk_length_for_level(options.level) for 0. Only meaningful once
// check_compress_options(options) held.
[[nodiscard]] std::size_t chunk_length(const StreamCompressOptions& options) noexcept;

// The longest frame encode_frame writes for a chunk of `chunk_length` bytes (every
// segment stored as it is, and the stream's totals).
[[nodiscard]] std::uint64_t frame_bound(std::uint64_t chunk_length) noexcept;

// What a frame's header says. `position` is what the frame claims (version 1 frames claim
// none: zeros).
struct FrameHeaderInfo {
  std::uint8_t version = 0;
  bool last = false;                // the stream's last frame
  std::uint32_t chunk_length = 0;   // the chunk's original length
  std::uint32_t frame_length = 0;   // the whole frame's length, header included
  FramePosition position;
};

// Bytes that always suffice for peek_frame (no frame is shorter).
inline constexpr std::size_t kFramePeekLength = 38;

// The header of the frame starting at `bytes` (which hold up to kFramePeekLength bytes of
// it, fewer only where the input ends), checked: magic, version, header CRC, flags and
// lengths within the format's bounds. Tells where the next frame starts without decoding.
// Refuses with the reasons of docs/zrv-format.md ("not a .zrv stream", "truncated",
// "unsupported version V", "header checksum mismatch in frame N", ...); `frame_number`
// (counted from 1 over the whole input) names the frame in them. Thread-safe.
[[nodiscard]] Result<FrameHeaderInfo> peek_frame(std::span<const std::uint8_t> bytes, std::uint64_t frame_number);

// Success when encode_frame takes `options`; else kInvalidArgument and why (a level out
// of range, a chunk length the writer cannot be set to).
[[nodiscard]] Status check_compress_options(const StreamCompressOptions& options);

// Encodes `chunk` (at most chunk_length(options) bytes; shorter only for a stream's last
// frame) as the frame at `position`, appended whole to `out`; `last` marks the stream's
// final frame. The bytes depend only on the chunk, position, last and options.level, never
// on `pool` (null: the calling thread) or the thread count. Fails with kInvalidArgument (a
// chunk too long, options check_compress_options refuses) or kOutOfMemory; `out` then
// keeps what it held.
// Thread-safe (a pool may be shared).
[[nodiscard]] Status encode_frame(std::span<const std::uint8_t> chunk, const FramePosition& position, bool last,
                                  const StreamCompressOptions& options, std::vector<std::uint8_t>& out,
                                  ThreadPool* pool = nullptr);

// Follows a sequence of frames (one stream or several concatenated): checks that each
// frame may come where it comes, and tells whether the input may end where it ends.
// Frames are numbered from 1 over the whole input in reasons. One per sequence; not
// thread-safe.
class StreamChecker {
 public:
  // A checker at the start of the input.
  StreamChecker() = default;
  // A checker that takes up a sequence after `frames_before` frames of the input, where
  // the next frame must sit at `expected` (index 0: at a stream's start; else inside a
  // version 2 stream): a reader of a piece of a stream starts it at the place its first
  // frame claims, and the piece after it must start where this one ends (expected()).
  [[nodiscard]] static StreamChecker resume_at(const FramePosition& expected, std::uint64_t frames_before) noexcept;

  // The number the next frame gets in reasons (1 for the first).
  [[nodiscard]] std::uint64_t next_frame_number() const noexcept { return frames_ + 1; }
  // The frames taken so far.
  [[nodiscard]] std::uint64_t frames() const noexcept { return frames_; }
  // Where the next frame of the current stream must sit (index 0 at a stream's start).
  [[nodiscard]] const FramePosition& expected() const noexcept { return expected_; }

  // Whether a frame with `header` (peek_frame's) may come next; the refusal names it.
  [[nodiscard]] Status check_place(const FrameHeaderInfo& header) const;
  // Takes the frame as read, after check_place held; `chunk_crc` is the CRC-32 its frame
  // stores for its chunk.
  void advance(const FrameHeaderInfo& header, std::uint32_t chunk_crc) noexcept;
  // At the end of the input: success after a whole stream; "not a .zrv stream" with no
  // frame at all; "truncated" inside a stream (kTruncated).
  [[nodiscard]] Status finish() const;

 private:
  std::uint64_t frames_ = 0;
  std::uint8_t open_version_ = 0;  // version of the stream in progress; 0 between streams
  FramePosition expected_;
};

// Decodes `frame` (exactly one whole frame) after checking it and its place against
// `checker`, into a buffer of the library's own (no zero fill, huge pages where the
// system gives them), and copies its chunk to the front of `out` once the chunk's CRC-32
// matched; then advances `checker`. Refuses with the reasons of docs/zrv-format.md, and
// with kTooLarge ("a chunk of N bytes exceeds the destination of M bytes") when the
// checked chunk is longer than `out`; on any refusal nothing of `out` is written and
// `checker` is as it was. Result: the chunk's length. Segments decode on `pool` (null:
// the calling thread).
[[nodiscard]] Result<std::size_t> decode_frame(std::span<const std::uint8_t> frame, StreamChecker& checker,
                                               std::span<std::uint8_t> out, ThreadPool* pool = nullptr);

}  // namespace zarvin
