// Reading a ByteSource in whole pieces: the frame reader and the chunk reader both need
// "this many bytes, or as many as there are before the end".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/internal/buffers.h"
#include "engine/stream.h"

namespace zarvin {

// Fills `out` from `in`, calling read() until out is full or the source ends. Result: the
// bytes filled (fewer than out.size() only at the end), or the source's failure.
[[nodiscard]] Result<std::size_t> read_up_to(ByteSource& in, std::span<std::uint8_t> out);

// Appends to `buffer` until it holds `length` bytes or the source ends. The first step
// (1 MiB) takes only what arrives, so a length claimed by a forged header followed by a
// few bytes costs only those; once a full step has arrived, room for all of `length` is
// taken at once. Result: buffer.size() afterwards, or the source's failure. Throws
// std::bad_alloc.
[[nodiscard]] Result<std::size_t> append_up_to(ByteSource& in, std::vector<std::uint8_t>& buffer, std::size_t length);

// Puts `prefix` (bytes already taken from the source) and then up to `length` −
// prefix.size() bytes from `in` into the front of `buffer`. A buffer with room for
// `length` bytes (one handed back by an earlier frame) is read into as it is. Otherwise
// the buffer's memory is released first (never held beside its replacement), and the
// first 1 MiB goes into a buffer of that size, so a length claimed by a forged header
// followed by a few bytes costs only those; once that step is full, the buffer is replaced
// by one of `length` bytes. Result: the bytes in front of `buffer` (fewer than `length`
// only at the end), or the source's failure. REQUIRES: prefix.size() <= length. Throws
// std::bad_alloc.
[[nodiscard]] Result<std::size_t> read_into(ByteSource& in, ByteBuffer& buffer, std::size_t length,
                                            std::span<const std::uint8_t> prefix = {});

// Reads `length` bytes from `in` and forgets them; false when the source ends first.
[[nodiscard]] Result<bool> skip_bytes(ByteSource& in, std::uint64_t length);

// A source cut into chunks of one length, each known to be the stream's last or not when
// it is handed out. A source that lends gives each chunk where it lies (no copy, no
// buffer); any other is read into the caller's buffer. Calling thread only.
class ChunkCutter {
 public:
  struct Chunk {
    std::span<const std::uint8_t> bytes;  // `length` bytes, fewer only in the last chunk
    bool last = false;                    // nothing follows (an empty source: one empty chunk)
    bool lent = false;                    // where the source lent it (else in the buffer)
  };

  // REQUIRES: length > 0; `in` outlives the cutter.
  ChunkCutter(ByteSource& in, std::size_t length) noexcept : in_(in), length_(length) {}

  // The next chunk, lent by the source or read into `buffer` (whose bytes it then holds
  // until the next call that is handed the same buffer). Call it only while the chunk
  // before was not the last. Result: the chunk, or the source's failure. Throws
  // std::bad_alloc.
  [[nodiscard]] Result<Chunk> next(ByteBuffer& buffer);

 private:
  // Reads the chunk into `buffer`, after the byte carried from the last look ahead.
  [[nodiscard]] Result<std::span<const std::uint8_t>> read_chunk(ByteBuffer& buffer);
  // Whether bytes follow a full chunk: a lent chunk or one read byte is taken ahead.
  [[nodiscard]] Result<bool> more_follow();

  ByteSource& in_;
  std::size_t length_;
  bool first_ = true;
  std::optional<std::span<const std::uint8_t>> lent_ahead_;  // the next chunk, lent already
  bool carried_ = false;                                     // a byte read ahead
  std::uint8_t carried_byte_ = 0;
};

// A source that gives `prefix` first, then what `rest` gives: the bytes of a frame that a
// reader took ahead with its header.
class PrefixedSource final : public ByteSource {
 public:
  PrefixedSource(std::span<const std::uint8_t> prefix, ByteSource& rest) noexcept : prefix_(prefix), rest_(rest) {}
  [[nodiscard]] Result<std::size_t> read(std::span<std::uint8_t> out) override;

 private:
  std::span<const std::uint8_t> prefix_;
  ByteSource& rest_;
};

}  // namespace zarvin
