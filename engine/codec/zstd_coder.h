// zstd as a segment coder: one zstd frame per payload (content size in its header, no
// checksum: the frame around the segment checks the bytes), through contexts kept per worker.
// A payload may be coded against a prefix, the bytes just before the segment, which its
// matches may reach into; the decoder is given the same bytes.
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
// The widest window the encoder asks for (32 MiB); longer inputs keep this window.
inline constexpr int kZstdMaxWindowLog = 25;
inline constexpr int kZstdMinWindowLog = 10;

// The window log that covers `bytes` bytes (a prefix and its segment), within
// kZstdMinWindowLog..kZstdMaxWindowLog: the encoder's window, and the decoder's bound on it.
[[nodiscard]] int zstd_window_log_for(std::size_t bytes) noexcept;

// Overrides of a zstd level's search parameters (0: the level's own). The window is not
// among them: it always covers the prefix and the segment.
struct ZstdSearch {
  int chain_log = 0;
  int hash_log = 0;
  int search_log = 0;
  int target_length = 0;
  int min_match = 0;  // 3..7: where short matches are chance repeats in noise
  // Where not 0, zstd's long-distance matcher also looks for repeats of at least this many
  // bytes (64..4096) over the whole window: it finds whole files repeated far back, which a
  // table of recent positions has long forgotten in bytes that hold no shorter repeats.
  int long_match = 0;
  friend bool operator==(const ZstdSearch&, const ZstdSearch&) = default;
};

// What the encoder asks of zstd.
struct ZstdSettings {
  int level = 3;  // kZstdMinLevel..kZstdMaxLevel, not 0
  ZstdSearch search;
  friend bool operator==(const ZstdSettings&, const ZstdSettings&) = default;
};

// The longest frame the compressor writes for `bytes` bytes.
[[nodiscard]] std::size_t zstd_compress_bound(std::size_t bytes) noexcept;

// The most heap a ZstdCompressor holds under `settings` for a prefix and an input of at
// most `bytes` together (its tables at the window that covers them).
[[nodiscard]] std::uint64_t zstd_compressor_bound(const ZstdSettings& settings, std::size_t bytes) noexcept;

// A reusable zstd compression context. Not thread-safe: one per worker.
class ZstdCompressor {
 public:
  ZstdCompressor();
  ~ZstdCompressor();
  ZstdCompressor(const ZstdCompressor&) = delete;
  ZstdCompressor& operator=(const ZstdCompressor&) = delete;

  // Compresses `src` under `settings` into one frame in `dst`, with a window that covers
  // `prefix` and `src` (at most 2^kZstdMaxWindowLog bytes), so a repeat anywhere in them is
  // found whatever the level's own window. A non-empty `prefix` (the bytes just before
  // `src`) may be referred to, and must be given to the decoder. Returns the frame's size,
  // or 0 when it does not fit dst (a caller then stores the bytes), the settings are out of
  // range or the context could not be allocated.
  [[nodiscard]] std::size_t compress(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                                     const ZstdSettings& settings, std::span<const std::uint8_t> prefix = {}) noexcept;

  // As above at `level` with its own search parameters.
  [[nodiscard]] std::size_t compress(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, int level) noexcept {
    return compress(src, dst, ZstdSettings{level, {}});
  }

 private:
  struct Free {
    void operator()(ZSTD_CCtx_s* c) const noexcept;
  };
  std::unique_ptr<ZSTD_CCtx_s, Free> ctx_;
  ZstdSettings settings_{0, {}};  // the settings the context's parameters hold; level 0: none set yet
  int window_log_ = 0;        // the window they hold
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
  // must be the content size the frame declares, with `prefix` as the bytes before it (empty:
  // none). Refuses (kCorrupt / kTruncated, with the reason) anything else, and a frame whose
  // window is wider than zstd_window_log_for(prefix + out) allows; writes nothing past `out`
  // and allocates nothing beyond its context (the frame is decoded straight into `out`).
  [[nodiscard]] Status decompress(std::span<const std::uint8_t> payload, std::span<std::uint8_t> out,
                                  std::span<const std::uint8_t> prefix = {});

 private:
  struct Free {
    void operator()(ZSTD_DCtx_s* d) const noexcept;
  };
  std::unique_ptr<ZSTD_DCtx_s, Free> ctx_;
};

}  // namespace zarvin::codec
