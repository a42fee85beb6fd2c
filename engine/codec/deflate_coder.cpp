// Raw deflate segment coder over libdeflate's whole-buffer calls.
#include "engine/codec/deflate_coder.h"

#include <libdeflate.h>

namespace zarvin::codec {

// Frees the context with libdeflate's own function, the counterpart of the allocation in compress.
void DeflateCompressor::Free::operator()(libdeflate_compressor* c) const noexcept { libdeflate_free_compressor(c); }
void DeflateDecompressor::Free::operator()(libdeflate_decompressor* d) const noexcept {
  libdeflate_free_decompressor(d);
}

DeflateCompressor::DeflateCompressor() = default;
DeflateCompressor::~DeflateCompressor() = default;

std::size_t DeflateCompressor::compress(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                                        int level) noexcept {
  if (level < kDeflateMinLevel || level > kDeflateMaxLevel) return 0;
  // libdeflate fixes the level when a compressor is allocated, so a change of level needs a new
  // one; levels 6, 6, 9 in turn allocate twice.
  if (!ctx_ || level != level_) {
    ctx_.reset(libdeflate_alloc_compressor(level));
    // After a failed allocation the old context is gone too, so the next call tries again.
    level_ = ctx_ ? level : 0;
    if (!ctx_) return 0;
  }
  // Yields 0 when the result does not fit dst, so 0 means no payload here as in the refusals
  // above.
  return libdeflate_deflate_compress(ctx_.get(), src.data(), src.size(), dst.data(), dst.size());
}

// A constructor cannot return a Status, so a failed allocation shows up as kOutOfMemory on the
// first decompression.
DeflateDecompressor::DeflateDecompressor() : ctx_(libdeflate_alloc_decompressor()) {}
DeflateDecompressor::~DeflateDecompressor() = default;

Result<std::size_t> DeflateDecompressor::decompress_up_to(std::span<const std::uint8_t> payload,
                                                          std::span<std::uint8_t> out) {
  if (!ctx_) return Result<std::size_t>(StatusCode::kOutOfMemory, "deflate payload: no decompressor");
  std::size_t consumed = 0;
  std::size_t restored = 0;
  // Passing &restored lets a stream shorter than out succeed, and &consumed tells where it ended.
  const libdeflate_result r = libdeflate_deflate_decompress_ex(ctx_.get(), payload.data(), payload.size(), out.data(),
                                                               out.size(), &consumed, &restored);
  switch (r) {
    case LIBDEFLATE_SUCCESS: break;
    case LIBDEFLATE_INSUFFICIENT_SPACE:
      return Result<std::size_t>(StatusCode::kCorrupt, "deflate payload: restores more bytes than the segment holds");
    case LIBDEFLATE_SHORT_OUTPUT:  // not returned when the restored length is asked for
    case LIBDEFLATE_BAD_DATA:
    default:
      return Result<std::size_t>(StatusCode::kCorrupt, "deflate payload: invalid deflate data");
  }
  // A deflate stream marks its own end, so libdeflate succeeds even with bytes left over.
  if (consumed != payload.size()) return Result<std::size_t>(StatusCode::kCorrupt, "deflate payload: bytes after the stream");
  return restored;
}

Status DeflateDecompressor::decompress(std::span<const std::uint8_t> payload, std::span<std::uint8_t> out) {
  const Result<std::size_t> n = decompress_up_to(payload, out);
  if (!n) return n.status();
  // With 100 bytes in out, a payload restoring 90 passes decompress_up_to but is refused here; one
  // restoring 101 has already failed there.
  if (*n != out.size()) return {StatusCode::kCorrupt, "deflate payload: restores fewer bytes than the segment holds"};
  return {};
}

}  // namespace zarvin::codec
