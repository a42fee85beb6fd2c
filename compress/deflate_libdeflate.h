// Single-call gzip members and CRC-32 through libdeflate: faster than the zlib wrappers
// where zlib's exact bytes are not required. The members are standard gzip members
// (RFC 1952) that every inflate reads; their deflate data differs from zlib's.
#pragma once

#include <cstdint>
#include <span>

#include "compress/deflate_wrappers.h"

namespace zarvin {

inline constexpr int kLibdeflateMinLevel = 1;
inline constexpr int kLibdeflateMaxLevel = 12;

// Deflates `src` at `level` (1..12) into one gzip member in `dst` (its size is the
// capacity). The header is zlib's layout with no name and no time: OS byte 3 (Unix), or
// `os_code` in 0..255. Result: the member size, or 0 when it does not fit dst, the level
// is out of range or the compressor cannot be allocated. Thread-safe.
[[nodiscard]] std::size_t libdeflate_gzip_compress(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                                                   int level, int os_code = kGzipDefaultOsCode) noexcept;

// Inflates the gzip member at the start of `src` into `dst`, checking its CRC-32 and
// length. Result: the bytes produced when the member ended properly within dst, else 0;
// bytes after the member are ignored (as zlib's single call does). A member with a header
// CRC (FHCRC), or one libdeflate calls corrupt, gets gzip_decompress_internal's verdict, so
// every member zlib restores is restored. Never writes past dst. Thread-safe.
//
// Where the two inflates differ: libdeflate reads a dynamic block whose header counts
// more than 286 literal/length or 30 distance codes (and then the reserved codes 286,
// 287, 30 and 31 in its data), or whose run of code lengths reaches past the last one;
// zlib refuses these. No deflate encoder writes them. inflate_member restores what either
// restores, whichever engine it is asked for.
[[nodiscard]] std::size_t libdeflate_gzip_decompress(std::span<const std::uint8_t> src,
                                                     std::span<std::uint8_t> dst) noexcept;

// CRC-32 (the gzip and zip polynomial) of `bytes`, continuing from `crc` (0 to start).
[[nodiscard]] std::uint32_t crc32_of(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0) noexcept;

}  // namespace zarvin
