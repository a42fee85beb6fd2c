// Single-call gzip wrappers around zlib.
#include "compress/deflate_wrappers.h"

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

#include "compress/zlib_stream.h"

namespace zarvin {
namespace {

// Runs gzip streams through zlib over the caller's spans. The fixed-buffer wrappers go through
// run_once, which makes one pass and returns both the byte count and whether the stream ended;
// some hand out the count regardless, while the `_internal` pair turns an unfinished stream into
// 0. gzip_decompress_growing has its own loop instead, because it must pause inflate whenever its
// buffer is full and enlarge it.
struct CallResult {
  std::size_t produced = 0;
  bool ended = false;
};

constexpr std::size_t kMaxZlibLength = std::numeric_limits<uInt>::max();

uInt capped(std::size_t n) noexcept { return static_cast<uInt>(n > kMaxZlibLength ? kMaxZlibLength : n); }

// The gzip framing every wrapper here writes and reads.
constexpr ZlibSetup kGzipSetup{kGzipLevel, kGzipWindowBits, kGzipMemLevel, Z_DEFAULT_STRATEGY};

CallResult run_once(ZlibStream::Kind kind, std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                    int os_code) noexcept {
  // Too long an input is refused, not capped like the output room: a capped input would yield a
  // member that ends properly but holds only part of the data.
  if (src.size() > kMaxZlibLength) return {};
  ZlibStream stream(kind, kGzipSetup);
  if (!stream.ready()) return {};
  z_stream* s = stream.get();
  s->next_in = const_cast<Bytef*>(src.data());
  s->avail_in = static_cast<uInt>(src.size());
  s->next_out = dst.data();
  s->avail_out = capped(dst.size());
  // zlib keeps the pointer given to deflateSetHeader, so `header` must live until the run is over.
  // Its zeroed fields mean no name and no time; only the OS byte is chosen here.
  gz_header header{};
  if (kind == ZlibStream::Kind::kDeflate && os_code >= 0 && os_code <= 255) {
    header.os = os_code;
    if (deflateSetHeader(s, &header) != Z_OK) return {};
  }
  const int rc = stream.run(Z_FINISH);
  return {static_cast<std::size_t>(s->total_out), rc == Z_STREAM_END};
}

}  // namespace

std::size_t gzip_compress(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept {
  return run_once(ZlibStream::Kind::kDeflate, src, dst, kGzipDefaultOsCode).produced;
}

std::size_t gzip_decompress(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept {
  return run_once(ZlibStream::Kind::kInflate, src, dst, kGzipDefaultOsCode).produced;
}

std::size_t compress_gzip(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept {
  return gzip_compress(src, dst);
}

std::size_t decompress_gzip(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept {
  return gzip_decompress(src, dst);
}

std::size_t gzip_compress_internal(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                                   int os_code) noexcept {
  const CallResult r = run_once(ZlibStream::Kind::kDeflate, src, dst, os_code);
  return r.ended ? r.produced : 0;
}

std::size_t gzip_decompress_internal(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept {
  const CallResult r = run_once(ZlibStream::Kind::kInflate, src, dst, kGzipDefaultOsCode);
  return r.ended ? r.produced : 0;
}

std::optional<std::vector<std::uint8_t>> gzip_decompress_growing(std::span<const std::uint8_t> src,
                                                               std::size_t max_size) noexcept {
  // The first guess covers typical ratios; the buffer then doubles up to max_size.
  constexpr std::size_t kMinStep = 64 * 1024;
  constexpr std::size_t kFirstGuessRatio = 4;
  std::vector<std::uint8_t> out;
  // Gives an empty result, not nullopt, which is kept for lack of memory.
  if (src.size() > kMaxZlibLength) return out;
  // zlib starts an inflate stream with these fixed parameters unless it has no memory.
  ZlibStream stream(ZlibStream::Kind::kInflate, kGzipSetup);
  if (!stream.ready()) return std::nullopt;
  z_stream* s = stream.get();
  s->next_in = const_cast<Bytef*>(src.data());
  s->avail_in = static_cast<uInt>(src.size());
  try {
    std::size_t produced = 0;
    while (produced < max_size) {
      if (produced == out.size()) {
        // For 100000 source bytes the buffer starts at 400000, then grows to 800000; with a
        // max_size of 1000000 the next step stops there instead of at 1600000.
        const std::size_t want = std::max(kMinStep, std::max(2 * out.size(), kFirstGuessRatio * src.size()));
        out.resize(std::min(max_size, want));
      }
      // A resize may have moved the buffer, so the output pointer is set anew on each round.
      s->next_out = out.data() + produced;
      s->avail_out = capped(out.size() - produced);
      const int rc = inflate(s, Z_NO_FLUSH);
      produced = static_cast<std::size_t>(s->next_out - out.data());
      // Anything but progress with room to spare ends the call, as the single call would.
      if (rc != Z_OK || s->avail_out != 0) break;
    }
    // Drops the unused tail. A corrupt or truncated member keeps the bytes restored before the
    // stop.
    out.resize(produced);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  } catch (const std::length_error&) {
    return std::nullopt;
  }
  return out;
}

}  // namespace zarvin
