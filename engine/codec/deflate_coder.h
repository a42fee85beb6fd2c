// Raw deflate (RFC 1951, no gzip or zlib wrapper: the frame around the segment checks the
// bytes) as a segment coder, through libdeflate contexts kept per worker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "common/status.h"

struct libdeflate_compressor;
struct libdeflate_decompressor;

namespace zarvin::codec {

inline constexpr int kDeflateMinLevel = 1;
inline constexpr int kDeflateMaxLevel = 12;

// A reusable libdeflate compressor; it keeps the context of the last level it was asked
// for (an encoder uses one level). Not thread-safe: one per worker.
class DeflateCompressor {
 public:
  DeflateCompressor();
  ~DeflateCompressor();
  DeflateCompressor(const DeflateCompressor&) = delete;
  DeflateCompressor& operator=(const DeflateCompressor&) = delete;

  // Deflates `src` at `level` (1..12) into `dst`. Returns the size written, or 0 when it does
  // not fit dst, the level is out of range or the compressor could not be allocated.
  [[nodiscard]] std::size_t compress(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, int level) noexcept;

 private:
  struct Free {
    void operator()(libdeflate_compressor* c) const noexcept;
  };
  std::unique_ptr<libdeflate_compressor, Free> ctx_;
  int level_ = 0;
};

// A reusable libdeflate decompressor. Not thread-safe: one per worker.
class DeflateDecompressor {
 public:
  DeflateDecompressor();
  ~DeflateDecompressor();
  DeflateDecompressor(const DeflateDecompressor&) = delete;
  DeflateDecompressor& operator=(const DeflateDecompressor&) = delete;

  // Inflates `payload`, one deflate stream ending exactly at its last byte, into `out`, filling
  // it exactly. Refuses (kCorrupt / kTruncated, with the reason) a stream that is invalid,
  // restores more or fewer bytes, or is followed by other bytes. Never writes past `out`.
  [[nodiscard]] Status decompress(std::span<const std::uint8_t> payload, std::span<std::uint8_t> out);

  // As decompress, for a stream whose restored length is unknown but at most out.size():
  // returns the length restored.
  [[nodiscard]] Result<std::size_t> decompress_up_to(std::span<const std::uint8_t> payload, std::span<std::uint8_t> out);

 private:
  struct Free {
    void operator()(libdeflate_decompressor* d) const noexcept;
  };
  std::unique_ptr<libdeflate_decompressor, Free> ctx_;
};

}  // namespace zarvin::codec
