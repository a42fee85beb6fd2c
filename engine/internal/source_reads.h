// Reading a ByteSource in whole pieces: the frame reader and the chunk reader both need
// "this many bytes, or as many as there are before the end".
#pragma once

#include <cstdint>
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
