// Compression of a buffer as a stream of independent gzip members, one per fixed-size
// chunk, as a parallel compressor would emit them.
#pragma once

#include <cstdint>
#include <span>

namespace zarvin {

inline constexpr std::size_t kPostprocChunkSize = 65536;  // 64 KiB of input per member

// Compresses data in chunks of chunk_size bytes (the last may be shorter), each with
// compress_gzip into `out` right behind the previous member, with the capacity that is
// left. Returns the stream's length: the sum of the members' lengths. A member that does
// not fit is cut off (as compress_gzip reports it); nothing is written past `out`.
// REQUIRES: chunk_size > 0. Thread-safe for distinct buffers.
[[nodiscard]] std::size_t compress_gzip_chunked(std::span<const std::uint8_t> data, std::size_t chunk_size,
                                                std::span<std::uint8_t> out) noexcept;

}  // namespace zarvin
