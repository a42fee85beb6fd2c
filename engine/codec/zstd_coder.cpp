// zstd segment coder over libzstd's one-shot context calls.
#include "engine/codec/zstd_coder.h"

#include <zstd.h>

#include <algorithm>
#include <bit>
#include <string>

namespace zarvin::codec {

void ZstdCompressor::Free::operator()(ZSTD_CCtx_s* c) const noexcept { ZSTD_freeCCtx(c); }
void ZstdDecompressor::Free::operator()(ZSTD_DCtx_s* d) const noexcept { ZSTD_freeDCtx(d); }

ZstdCompressor::ZstdCompressor() : ctx_(ZSTD_createCCtx()) {}
ZstdCompressor::~ZstdCompressor() = default;

std::size_t ZstdCompressor::compress(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, int level,
                                     int min_match) noexcept {
  if (!ctx_ || level < kZstdMinLevel || level > kZstdMaxLevel || level == 0) return 0;
  if (level != level_) {
    ZSTD_CCtx_reset(ctx_.get(), ZSTD_reset_session_and_parameters);
    // The frame checksum is off: the caller's frame checks the restored bytes.
    if (ZSTD_isError(ZSTD_CCtx_setParameter(ctx_.get(), ZSTD_c_compressionLevel, level)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(ctx_.get(), ZSTD_c_checksumFlag, 0)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(ctx_.get(), ZSTD_c_contentSizeFlag, 1))) {
      level_ = 0;
      return 0;
    }
    level_ = level;
    window_log_ = 0;
    min_match_ = 0;
  }
  if (min_match != min_match_) {
    if (ZSTD_isError(ZSTD_CCtx_setParameter(ctx_.get(), ZSTD_c_minMatch, min_match))) return 0;
    min_match_ = min_match;
  }
  const int window_log = std::clamp(static_cast<int>(std::bit_width(src.size() > 0 ? src.size() - 1 : 0)),
                                    kZstdMinWindowLog, kZstdMaxWindowLog);
  if (window_log != window_log_) {
    if (ZSTD_isError(ZSTD_CCtx_setParameter(ctx_.get(), ZSTD_c_windowLog, window_log))) return 0;
    window_log_ = window_log;
  }
  const std::size_t n = ZSTD_compress2(ctx_.get(), dst.data(), dst.size(), src.data(), src.size());
  if (ZSTD_isError(n)) {
    // A failed call may leave the session mid-frame: start the next one clean.
    ZSTD_CCtx_reset(ctx_.get(), ZSTD_reset_session_only);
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

Status ZstdDecompressor::decompress(std::span<const std::uint8_t> payload, std::span<std::uint8_t> out) {
  if (!ctx_) return {StatusCode::kOutOfMemory, "zstd payload: no decompression context"};
  const unsigned long long declared = ZSTD_getFrameContentSize(payload.data(), payload.size());
  if (declared == ZSTD_CONTENTSIZE_ERROR) {
    return {payload.size() < 4 ? StatusCode::kTruncated : StatusCode::kCorrupt, "zstd payload: not a zstd frame header"};
  }
  if (declared != out.size()) {
    return {StatusCode::kCorrupt, "zstd payload: the frame's content size differs from the segment's length"};
  }
  const std::size_t frame = ZSTD_findFrameCompressedSize(payload.data(), payload.size());
  if (ZSTD_isError(frame)) return {StatusCode::kTruncated, "zstd payload: the frame is cut short"};
  if (frame != payload.size()) return {StatusCode::kCorrupt, "zstd payload: bytes after the frame"};
  const std::size_t n = ZSTD_decompressDCtx(ctx_.get(), out.data(), out.size(), payload.data(), payload.size());
  if (ZSTD_isError(n)) return {StatusCode::kCorrupt, std::string("zstd payload: ") + ZSTD_getErrorName(n)};
  if (n != out.size()) return {StatusCode::kCorrupt, "zstd payload: restores fewer bytes than it declares"};
  return {};
}

}  // namespace zarvin::codec
