// Single-call deflate and inflate in gzip framing (level 9, window bits 31, memory
// level 8, default strategy, one call with Z_FINISH). Three pairs that produce the
// same bytes and differ only in how a stream that did not finish is reported.
// All are thread-safe: each call owns its zlib stream.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zarvin {

inline constexpr int kGzipLevel = 9;
inline constexpr int kGzipWindowBits = 31;  // 32 KiB window, gzip header and trailer
inline constexpr int kGzipMemLevel = 8;
// The OS byte zlib writes into a gzip header it builds itself (RFC 1952: 3 = Unix).
inline constexpr int kGzipDefaultOsCode = -1;
inline constexpr std::uint8_t kGzipMagic[2] = {0x1F, 0x8B};  // a gzip member's first two bytes
inline constexpr std::size_t kGzipOsOffset = 9;
inline constexpr std::size_t kGzipHeaderSize = 10;
// Inflate restores at most 1032 bytes per input byte: its cheapest item is a 258-byte
// match coded in 2 bits (a 1-bit length code 285 with no extra bits and a 1-bit distance
// code 0 with no extra bits), so 8 bits carry 4 x 258 bytes. Framing only lowers the ratio.
inline constexpr std::uint64_t kInflateMaxExpansion = 4 * 258;

// Compressor library pair. Result: the bytes produced into dst, also when dst was too
// small and the stream was cut off; 0 when the stream could not be set up.
// Inputs of 4 GiB or more are not handled (result 0); capacities above 4 GiB are capped.
[[nodiscard]] std::size_t gzip_compress(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept;
[[nodiscard]] std::size_t gzip_decompress(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept;

// Benchmark and trial pair: the same reporting as the library pair.
[[nodiscard]] std::size_t compress_gzip(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept;
[[nodiscard]] std::size_t decompress_gzip(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept;

// Orchestrator pair. Result: the bytes produced when the stream ended properly
// (Z_STREAM_END), else 0: a cut-off, corrupt or truncated stream gives 0.
// `os_code` in 0..255 replaces the OS byte of the gzip header; the member has the same
// length and the same deflate data as with the default header.
[[nodiscard]] std::size_t gzip_compress_internal(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                                                 int os_code = kGzipDefaultOsCode) noexcept;
[[nodiscard]] std::size_t gzip_decompress_internal(std::span<const std::uint8_t> src,
                                                   std::span<std::uint8_t> dst) noexcept;

// The bytes gzip_decompress would write into a `max_size`-byte destination, in a buffer
// that grows with the output instead of being reserved up front: a short member that
// claims much costs only what it really inflates to. nullopt when memory runs out
// (including a stream zlib cannot start).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> gzip_decompress_growing(std::span<const std::uint8_t> src,
                                                                              std::size_t max_size) noexcept;

}  // namespace zarvin
