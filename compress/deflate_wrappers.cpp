// Single-call gzip wrappers around zlib.
#include "compress/deflate_wrappers.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

namespace zarvin {
namespace {

struct CallResult {
  std::size_t produced = 0;
  bool ended = false;
};

constexpr std::size_t kMaxZlibLength = std::numeric_limits<uInt>::max();

uInt capped(std::size_t n) noexcept { return static_cast<uInt>(n > kMaxZlibLength ? kMaxZlibLength : n); }

// Owns a zlib stream for one call; ends it on every path.
class ZStream {
 public:
  enum class Kind { kDeflate, kInflate };
  explicit ZStream(Kind kind) noexcept : kind_(kind) {}
  ZStream(const ZStream&) = delete;
  ZStream& operator=(const ZStream&) = delete;
  ~ZStream() {
    if (!ready_) return;
    if (kind_ == Kind::kDeflate)
      deflateEnd(&s_);
    else
      inflateEnd(&s_);
  }
  bool init() noexcept {
    const int rc = kind_ == Kind::kDeflate
                       ? deflateInit2(&s_, kGzipLevel, Z_DEFLATED, kGzipWindowBits, kGzipMemLevel, Z_DEFAULT_STRATEGY)
                       : inflateInit2(&s_, kGzipWindowBits);
    ready_ = rc == Z_OK;
    return ready_;
  }
  z_stream* get() noexcept { return &s_; }

 private:
  Kind kind_;
  z_stream s_{};
  bool ready_ = false;
};

CallResult run_once(ZStream::Kind kind, std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                    int os_code) noexcept {
  if (src.size() > kMaxZlibLength) return {};
  ZStream stream(kind);
  z_stream* s = stream.get();
  s->next_in = const_cast<Bytef*>(src.data());
  s->avail_in = static_cast<uInt>(src.size());
  s->next_out = dst.data();
  s->avail_out = capped(dst.size());
  if (!stream.init()) return {};
  gz_header header{};
  if (kind == ZStream::Kind::kDeflate && os_code >= 0 && os_code <= 255) {
    header.os = os_code;
    if (deflateSetHeader(s, &header) != Z_OK) return {};
  }
  const int rc = kind == ZStream::Kind::kDeflate ? deflate(s, Z_FINISH) : inflate(s, Z_FINISH);
  return {static_cast<std::size_t>(s->total_out), rc == Z_STREAM_END};
}

}  // namespace

std::size_t gzip_compress(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept {
  return run_once(ZStream::Kind::kDeflate, src, dst, kGzipDefaultOsCode).produced;
}

std::size_t gzip_decompress(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept {
  return run_once(ZStream::Kind::kInflate, src, dst, kGzipDefaultOsCode).produced;
}

std::size_t compress_gzip(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept {
  return gzip_compress(src, dst);
}

std::size_t decompress_gzip(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept {
  return gzip_decompress(src, dst);
}

std::size_t gzip_compress_internal(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                                   int os_code) noexcept {
  const CallResult r = run_once(ZStream::Kind::kDeflate, src, dst, os_code);
  return r.ended ? r.produced : 0;
}

std::size_t gzip_decompress_internal(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept {
  const CallResult r = run_once(ZStream::Kind::kInflate, src, dst, kGzipDefaultOsCode);
  return r.ended ? r.produced : 0;
}

std::optional<std::vector<std::uint8_t>> gzip_decompress_growing(std::span<const std::uint8_t> src,
                                                               std::size_t max_size) noexcept {
  // The first guess covers typical ratios; the buffer then doubles up to max_size.
  constexpr std::size_t kMinStep = 64 * 1024;
  constexpr std::size_t kFirstGuessRatio = 4;
  std::vector<std::uint8_t> out;
  if (src.size() > kMaxZlibLength) return out;
  ZStream stream(ZStream::Kind::kInflate);
  z_stream* s = stream.get();
  s->next_in = const_cast<Bytef*>(src.data());
  s->avail_in = static_cast<uInt>(src.size());
  // zlib starts an inflate stream with these fixed parameters unless it has no memory.
  if (!stream.init()) return std::nullopt;
  try {
    std::size_t produced = 0;
    while (produced < max_size) {
      if (produced == out.size()) {
        const std::size_t want = std::max(kMinStep, std::max(2 * out.size(), kFirstGuessRatio * src.size()));
        out.resize(std::min(max_size, want));
      }
      s->next_out = out.data() + produced;
      s->avail_out = capped(out.size() - produced);
      const int rc = inflate(s, Z_NO_FLUSH);
      produced = static_cast<std::size_t>(s->next_out - out.data());
      // Anything but progress with room to spare ends the call, as the single call would.
      if (rc != Z_OK || s->avail_out != 0) break;
    }
    out.resize(produced);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  } catch (const std::length_error&) {
    return std::nullopt;
  }
  return out;
}

}  // namespace zarvin
