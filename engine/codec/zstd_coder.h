// zstd as a segment coder: one zstd frame per payload (content size in its header, no
// checksum: the frame around the segment checks the bytes), through contexts kept per worker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "common/status.h"

struct ZSTD_CCtx_s;
struct ZSTD_DCtx_s;

namespace zarvin::codec {

inline constexpr int kZstdMinLevel = -7;  // the fastest level the codec uses
inline constexpr int kZstdMaxLevel = 19;
// The widest window the encoder asks for (32 MiB); longer segments keep this window.
inline constexpr int kZstdMaxWindowLog = 25;
inline constexpr int kZstdMinWindowLog = 10;

// A reusable zstd compression context. Not thread-safe: one per worker.
class ZstdCompressor {
 public:
  ZstdCompressor();
  ~ZstdCompressor();
  ZstdCompressor(const ZstdCompressor&) = delete;
  ZstdCompressor& operator=(const ZstdCompressor&) = delete;

  // Compresses `src` at `level` (kZstdMinLevel..kZstdMaxLevel, not 0) into one frame in
  // `dst`, with a window that covers all of `src` (at most 2^kZstdMaxWindowLog bytes), so a
  // repeat anywhere in the segment is found whatever the level's own window. Returns the
  // frame's size, or 0 when it does not fit dst (a caller then stores the bytes), the level
  // is out of range or the context could not be allocated. `min_match` (3..7) overrides the
  // level's shortest match; 0 keeps it.
  [[nodiscard]] std::size_t compress(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, int level,
                                     int min_match = 0) noexcept;

 private:
  struct Free {
    void operator()(ZSTD_CCtx_s* c) const noexcept;
  };
  std::unique_ptr<ZSTD_CCtx_s, Free> ctx_;
  int level_ = 0;       // the level the context's parameters hold; 0: none set yet
  int window_log_ = 0;  // the window they hold
  int min_match_ = 0;   // the shortest match they hold; 0: the level's
};

// A reusable zstd decompression context. Not thread-safe: one per worker.
class ZstdDecompressor {
 public:
  ZstdDecompressor();
  ~ZstdDecompressor();
  ZstdDecompressor(const ZstdDecompressor&) = delete;
  ZstdDecompressor& operator=(const ZstdDecompressor&) = delete;

  // The content size a frame's header declares: it must be present and at most `limit`
  // (kCorrupt, kTooLarge or kTruncated otherwise). Reads only the header.
  [[nodiscard]] static Result<std::size_t> content_size(std::span<const std::uint8_t> payload, std::size_t limit);

  // Decodes `payload`, exactly one zstd frame and nothing after it, into `out`, whose size
  // must be the content size the frame declares. Refuses (kCorrupt / kTruncated, with the
  // reason) anything else; writes nothing past `out` and allocates nothing beyond its
  // context (the frame is decoded straight into `out`).
  [[nodiscard]] Status decompress(std::span<const std::uint8_t> payload, std::span<std::uint8_t> out);

 private:
  struct Free {
    void operator()(ZSTD_DCtx_s* d) const noexcept;
  };
  std::unique_ptr<ZSTD_DCtx_s, Free> ctx_;
};

}  // namespace zarvin::codec
