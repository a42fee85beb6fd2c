// Dispatch to the zlib wrappers or to libdeflate.
#include "compress/deflate_engine.h"

#include "compress/deflate_libdeflate.h"

namespace zarvin {

bool valid_deflate_settings(const DeflateSettings& settings) noexcept {
  return settings.engine == DeflateEngine::kZlibExact ||
         (settings.level >= kLibdeflateMinLevel && settings.level <= kLibdeflateMaxLevel);
}

std::size_t deflate_member(const DeflateSettings& settings, std::span<const std::uint8_t> src,
                           std::span<std::uint8_t> dst, int os_code) noexcept {
  if (settings.engine == DeflateEngine::kLibdeflate) return libdeflate_gzip_compress(src, dst, settings.level, os_code);
  return gzip_compress_internal(src, dst, os_code);
}

std::size_t inflate_member(DeflateEngine engine, std::span<const std::uint8_t> src,
                           std::span<std::uint8_t> dst) noexcept {
  if (engine == DeflateEngine::kLibdeflate) return libdeflate_gzip_decompress(src, dst);
  // zlib first (its exact behaviour on everything it reads); what it refuses gets
  // libdeflate's verdict, so both engines restore the very same members.
  const std::size_t n = gzip_decompress_internal(src, dst);
  return n != 0 ? n : libdeflate_gzip_decompress(src, dst);
}

}  // namespace zarvin
