// zstd segment coder over libzstd's one-shot context calls.
#include "engine/codec/zstd_coder.h"

#define ZSTD_STATIC_LINKING_ONLY  // the context size estimate
#include <zstd.h>

#include <algorithm>
#include <bit>
#include <string>

#include "common/little_endian.h"

namespace zarvin::codec {
namespace {

bool set(ZSTD_CCtx* c, ZSTD_cParameter p, int value) noexcept { return !ZSTD_isError(ZSTD_CCtx_setParameter(c, p, value)); }

// The window a zstd frame header declares (RFC 8878, 3.1.1.1): its window descriptor, or
// the content size of a single-segment frame. The header was checked by
// ZSTD_getFrameContentSize and starts with the frame magic, so its fields are there.
std::uint64_t declared_window(std::span<const std::uint8_t> payload, std::size_t content_size) noexcept {
  const std::uint8_t descriptor = payload[4];
  if ((descriptor & 0x20) != 0) return content_size;  // single segment: no window descriptor
  const std::uint8_t w = payload[5];
  const std::uint64_t base = std::uint64_t{1} << (10 + (w >> 3));
  return base + (base / 8) * (w & 7);
}

// The long-distance matcher's table for a window of 2^window_log bytes, given to zstd
// rather than left to it, so that the context's estimate counts it: 2^(window_log - 7)
// entries, as zstd itself would take.
int long_match_hash_log(int window_log) noexcept { return std::max(6, window_log - 7); }

}  // namespace

int zstd_window_log_for(std::size_t bytes) noexcept {
  return std::clamp(static_cast<int>(std::bit_width(bytes > 0 ? bytes - 1 : 0)), kZstdMinWindowLog, kZstdMaxWindowLog);
}

std::size_t zstd_compress_bound(std::size_t bytes) noexcept { return ZSTD_compressBound(bytes); }

std::uint64_t zstd_compressor_bound(const ZstdSettings& settings, std::size_t bytes) noexcept {
  ZSTD_CCtx_params* params = ZSTD_createCCtxParams();
  if (params == nullptr) return 0;
  const auto put = [params](ZSTD_cParameter p, int value) {
    return !ZSTD_isError(ZSTD_CCtxParams_setParameter(params, p, value));
  };
  const auto put_long_match = [&put, bytes](int length) {
    return length == 0 || (put(ZSTD_c_enableLongDistanceMatching, 1) && put(ZSTD_c_ldmMinMatch, length) &&
                           put(ZSTD_c_ldmHashLog, long_match_hash_log(zstd_window_log_for(bytes))));
  };
  std::uint64_t n = 0;
  if (put(ZSTD_c_compressionLevel, settings.level) && put(ZSTD_c_windowLog, zstd_window_log_for(bytes)) &&
      put(ZSTD_c_chainLog, settings.search.chain_log) && put(ZSTD_c_hashLog, settings.search.hash_log) &&
      put(ZSTD_c_searchLog, settings.search.search_log) && put(ZSTD_c_targetLength, settings.search.target_length) &&
      put(ZSTD_c_minMatch, settings.search.min_match) && put_long_match(settings.search.long_match)) {
    n = ZSTD_estimateCCtxSize_usingCCtxParams(params);
  }
  ZSTD_freeCCtxParams(params);
  return n;
}

void ZstdCompressor::Free::operator()(ZSTD_CCtx_s* c) const noexcept { ZSTD_freeCCtx(c); }
void ZstdDecompressor::Free::operator()(ZSTD_DCtx_s* d) const noexcept { ZSTD_freeDCtx(d); }

ZstdCompressor::ZstdCompressor() : ctx_(ZSTD_createCCtx()) {}
ZstdCompressor::~ZstdCompressor() = default;

std::size_t ZstdCompressor::compress(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                                     const ZstdSettings& settings, std::span<const std::uint8_t> prefix) noexcept {
  const int level = settings.level;
  if (!ctx_ || level < kZstdMinLevel || level > kZstdMaxLevel || level == 0) return 0;
  ZSTD_CCtx* c = ctx_.get();
  if (settings != settings_) {
    ZSTD_CCtx_reset(c, ZSTD_reset_session_and_parameters);
    settings_ = ZstdSettings{0, {}};
    window_log_ = 0;
    // The frame checksum is off: the caller's frame checks the restored bytes.
    if (!set(c, ZSTD_c_compressionLevel, level) || !set(c, ZSTD_c_checksumFlag, 0) ||
        !set(c, ZSTD_c_contentSizeFlag, 1) || !set(c, ZSTD_c_chainLog, settings.search.chain_log) ||
        !set(c, ZSTD_c_hashLog, settings.search.hash_log) || !set(c, ZSTD_c_searchLog, settings.search.search_log) ||
        !set(c, ZSTD_c_targetLength, settings.search.target_length) ||
        !set(c, ZSTD_c_minMatch, settings.search.min_match) ||
        (settings.search.long_match != 0 && (!set(c, ZSTD_c_enableLongDistanceMatching, 1) ||
                                             !set(c, ZSTD_c_ldmMinMatch, settings.search.long_match)))) {
      return 0;
    }
    settings_ = settings;
  }
  const int window_log = zstd_window_log_for(prefix.size() + src.size());
  if (window_log != window_log_) {
    if (!set(c, ZSTD_c_windowLog, window_log) ||
        (settings.search.long_match != 0 && !set(c, ZSTD_c_ldmHashLog, long_match_hash_log(window_log)))) {
      window_log_ = 0;
      return 0;
    }
    window_log_ = window_log;
  }
  // A prefix serves one frame only; the next call starts without one.
  if (!prefix.empty() && ZSTD_isError(ZSTD_CCtx_refPrefix(c, prefix.data(), prefix.size()))) return 0;
  const std::size_t n = ZSTD_compress2(c, dst.data(), dst.size(), src.data(), src.size());
  if (ZSTD_isError(n)) {
    // A failed call may leave the session mid-frame (and the prefix set): start the next one clean.
    ZSTD_CCtx_reset(c, ZSTD_reset_session_only);
    return 0;
  }
  return n;
}

ZstdDecompressor::ZstdDecompressor() : ctx_(ZSTD_createDCtx()) {}
ZstdDecompressor::~ZstdDecompressor() = default;

Result<std::size_t> ZstdDecompressor::content_size(std::span<const std::uint8_t> payload, std::size_t limit) {
  const unsigned long long size = ZSTD_getFrameContentSize(payload.data(), payload.size());
  if (size == ZSTD_CONTENTSIZE_ERROR) {
    return Result<std::size_t>(payload.size() < 4 ? StatusCode::kTruncated : StatusCode::kCorrupt,
                               "zstd payload: not a zstd frame header");
  }
  if (size == ZSTD_CONTENTSIZE_UNKNOWN) {
    return Result<std::size_t>(StatusCode::kCorrupt, "zstd payload: the frame declares no content size");
  }
  if (size > limit) {
    return Result<std::size_t>(StatusCode::kCorrupt, "zstd payload: declares " + std::to_string(size) +
                                                         " bytes where at most " + std::to_string(limit) + " fit");
  }
  return static_cast<std::size_t>(size);
}

Status ZstdDecompressor::decompress(std::span<const std::uint8_t> payload, std::span<std::uint8_t> out,
                                    std::span<const std::uint8_t> prefix) {
  if (!ctx_) return {StatusCode::kOutOfMemory, "zstd payload: no decompression context"};
  const unsigned long long declared = ZSTD_getFrameContentSize(payload.data(), payload.size());
  if (declared == ZSTD_CONTENTSIZE_ERROR) {
    return {payload.size() < 4 ? StatusCode::kTruncated : StatusCode::kCorrupt, "zstd payload: not a zstd frame header"};
  }
  if (payload.size() < 4 || load_le<std::uint32_t>(payload.data()) != ZSTD_MAGICNUMBER) {
    return {StatusCode::kCorrupt, "zstd payload: not a zstd frame header"};  // a skippable or older frame
  }
  if (declared != out.size()) {
    return {StatusCode::kCorrupt, "zstd payload: the frame's content size differs from the segment's length"};
  }
  // No honest frame needs a window wider than its prefix and its segment.
  const int window_log = zstd_window_log_for(prefix.size() + out.size());
  const std::uint64_t window = declared_window(payload, out.size());
  if (window > (std::uint64_t{1} << window_log)) {
    return {StatusCode::kCorrupt, "zstd payload: a window of " + std::to_string(window) +
                                      " bytes where its bytes need at most " + std::to_string(1ull << window_log)};
  }
  const std::size_t frame = ZSTD_findFrameCompressedSize(payload.data(), payload.size());
  if (ZSTD_isError(frame)) return {StatusCode::kTruncated, "zstd payload: the frame is cut short"};
  if (frame != payload.size()) return {StatusCode::kCorrupt, "zstd payload: bytes after the frame"};
  ZSTD_DCtx* d = ctx_.get();
  if (ZSTD_isError(ZSTD_DCtx_setParameter(d, ZSTD_d_windowLogMax, window_log)) ||
      (!prefix.empty() && ZSTD_isError(ZSTD_DCtx_refPrefix(d, prefix.data(), prefix.size())))) {
    ZSTD_DCtx_reset(d, ZSTD_reset_session_and_parameters);
    return {StatusCode::kOutOfMemory, "zstd payload: the decompression context refused its settings"};
  }
  const std::size_t n = ZSTD_decompressDCtx(d, out.data(), out.size(), payload.data(), payload.size());
  // The prefix served this frame only.
  ZSTD_DCtx_reset(d, ZSTD_reset_session_only);
  if (ZSTD_isError(n)) return {StatusCode::kCorrupt, std::string("zstd payload: ") + ZSTD_getErrorName(n)};
  if (n != out.size()) return {StatusCode::kCorrupt, "zstd payload: restores fewer bytes than it declares"};
  return {};
}

}  // namespace zarvin::codec
