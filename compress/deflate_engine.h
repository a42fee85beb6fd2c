// The choice of deflate behind a gzip member: zlib's exact bytes (what the report programs
// print), or libdeflate at a level 1..12. Both write standard gzip members that both read.
#pragma once

#include <cstdint>
#include <span>

#include "compress/deflate_wrappers.h"

namespace zarvin {

enum class DeflateEngine : std::uint8_t { kZlibExact, kLibdeflate };

// kZlibExact always deflates at level 9 (`level` is not read); kLibdeflate at `level`.
struct DeflateSettings {
  DeflateEngine engine = DeflateEngine::kZlibExact;
  int level = kGzipLevel;
};

inline constexpr DeflateSettings kZlibExactDeflate{};

// True when `settings` names a level its engine has.
[[nodiscard]] bool valid_deflate_settings(const DeflateSettings& settings) noexcept;

// One gzip member of `src` in `dst` (its size is the capacity), OS byte `os_code` (0..255,
// or the engine's own): the member size, or 0 when deflate did not finish. kZlibExact is
// gzip_compress_internal. Thread-safe.
[[nodiscard]] std::size_t deflate_member(const DeflateSettings& settings, std::span<const std::uint8_t> src,
                                         std::span<std::uint8_t> dst, int os_code = kGzipDefaultOsCode) noexcept;

// Inflates the gzip member at the start of `src` into `dst`: the bytes produced when it
// ended properly within dst, else 0. Both engines restore the same members to the same
// bytes: those that zlib's inflate or libdeflate's restores (libdeflate also reads a few
// dynamic-block headers that zlib refuses: see libdeflate_gzip_decompress). kZlibExact
// asks zlib first (gzip_decompress_internal), kLibdeflate libdeflate. Thread-safe.
[[nodiscard]] std::size_t inflate_member(DeflateEngine engine, std::span<const std::uint8_t> src,
                                         std::span<std::uint8_t> dst) noexcept;

}  // namespace zarvin
