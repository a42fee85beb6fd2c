// Gzip framing around libdeflate's raw deflate, and its inflate and CRC-32.
#include "compress/deflate_libdeflate.h"

#include <libdeflate.h>

#include <memory>

#include "common/little_endian.h"

namespace zarvin {
namespace {

// Builds and reads gzip members with libdeflate. Compression writes the raw deflate data first, at
// its final place behind the space kept for the header, and fills in header and trailer only once
// that has succeeded. Decompression hands the member to libdeflate and turns to the zlib wrapper
// for members with a header CRC and for those libdeflate calls corrupt. Each call allocates and
// frees its own compressor or decompressor, so calls share no state.
constexpr std::uint8_t kGzipDeflate = 8;
constexpr std::uint8_t kGzipFlagHeaderCrc = 0x02;
constexpr std::size_t kGzipFlagsOffset = 3;
constexpr std::size_t kGzipExtraFlagsOffset = 8;
constexpr std::size_t kGzipTrailerSize = 8;  // CRC-32 and length, little-endian
constexpr std::uint8_t kOsUnix = 3;
// The extra flags zlib writes: 2 for its slowest level, 4 for its fastest.
constexpr std::uint8_t kXflSlowest = 2;
constexpr std::uint8_t kXflFastest = 4;

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const noexcept { libdeflate_free_compressor(c); }
};
struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const noexcept { libdeflate_free_decompressor(d); }
};

}  // namespace

std::size_t libdeflate_gzip_compress(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, int level,
                                     int os_code) noexcept {
  if (level < kLibdeflateMinLevel || level > kLibdeflateMaxLevel) return 0;
  // Keeps the subtraction below from wrapping around. With a 100-byte dst, 100 - 10 - 8 leaves 82
  // bytes for deflate data.
  if (dst.size() < kGzipHeaderSize + kGzipTrailerSize) return 0;
  const std::unique_ptr<libdeflate_compressor, CompressorFree> c(libdeflate_alloc_compressor(level));
  if (!c) return 0;
  const std::size_t room = dst.size() - kGzipHeaderSize - kGzipTrailerSize;
  const std::size_t body =
      libdeflate_deflate_compress(c.get(), src.data(), src.size(), dst.data() + kGzipHeaderSize, room);
  // libdeflate reports 0 when the data does not fit in `room`; dst has no header yet at this
  // point.
  if (body == 0) return 0;
  std::uint8_t* h = dst.data();
  h[0] = kGzipMagic[0];
  h[1] = kGzipMagic[1];
  h[2] = kGzipDeflate;
  h[kGzipFlagsOffset] = 0;
  store_le(h + 4, std::uint32_t{0});  // no modification time
  h[kGzipExtraFlagsOffset] = level >= 9 ? kXflSlowest : (level == 1 ? kXflFastest : 0);
  h[kGzipOsOffset] = os_code >= 0 && os_code <= 255 ? static_cast<std::uint8_t>(os_code) : kOsUnix;
  std::uint8_t* trailer = h + kGzipHeaderSize + body;
  store_le(trailer, crc32_of(src));
  // The gzip length field holds the size modulo 2^32, so the narrowing cast follows the format.
  store_le(trailer + 4, static_cast<std::uint32_t>(src.size()));
  return kGzipHeaderSize + body + kGzipTrailerSize;
}

std::size_t libdeflate_gzip_decompress(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept {
  if (src.size() > kGzipFlagsOffset && (src[kGzipFlagsOffset] & kGzipFlagHeaderCrc) != 0) {
    return gzip_decompress_internal(src, dst);
  }
  const std::unique_ptr<libdeflate_decompressor, DecompressorFree> d(libdeflate_alloc_decompressor());
  if (!d) return 0;
  std::size_t consumed = 0;
  std::size_t produced = 0;
  // Passing &produced lets a member shorter than dst succeed; with a null pointer there libdeflate
  // demands that the output fill dst exactly.
  const libdeflate_result rc =
      libdeflate_gzip_decompress_ex(d.get(), src.data(), src.size(), dst.data(), dst.size(), &consumed, &produced);
  if (rc == LIBDEFLATE_SUCCESS) return produced;
  // Whatever zlib reads, this reads too: a member libdeflate refuses gets zlib's verdict.
  return rc == LIBDEFLATE_BAD_DATA ? gzip_decompress_internal(src, dst) : 0;
}

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes, std::uint32_t crc) noexcept {
  return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

}  // namespace zarvin
