// One zlib stream owned for the length of a call: set up when constructed, ended on every
// path when destroyed. The holder behind the gzip wrappers and the benchmark's zlib rows.
#pragma once

#include <zlib.h>

namespace zarvin {

// What deflateInit2 / inflateInit2 take. The defaults are zlib's own, so {.level = L} is
// deflateInit(L) and {} for an inflate stream is inflateInit (zlib format, 32 KiB window).
struct ZlibSetup {
  int level = Z_DEFAULT_COMPRESSION;  // deflate only
  int window_bits = MAX_WBITS;        // 8..15 zlib format, +16 gzip framing
  int mem_level = 8;                  // deflate only
  int strategy = Z_DEFAULT_STRATEGY;  // deflate only
};

class ZlibStream {
 public:
  enum class Kind { kDeflate, kInflate };

  // Sets up a stream of `kind`; ready() tells whether zlib accepted it. zlib keeps a
  // pointer back to the stream, so a holder never moves.
  ZlibStream(Kind kind, const ZlibSetup& setup) noexcept : kind_(kind) {
    const int rc = kind == Kind::kDeflate
                       ? deflateInit2(&s_, setup.level, Z_DEFLATED, setup.window_bits, setup.mem_level, setup.strategy)
                       : inflateInit2(&s_, setup.window_bits);
    ready_ = rc == Z_OK;
  }
  ZlibStream(const ZlibStream&) = delete;
  ZlibStream& operator=(const ZlibStream&) = delete;
  ~ZlibStream() {
    if (!ready_) return;
    if (kind_ == Kind::kDeflate)
      deflateEnd(&s_);
    else
      inflateEnd(&s_);
  }

  [[nodiscard]] bool ready() const noexcept { return ready_; }
  [[nodiscard]] Kind kind() const noexcept { return kind_; }
  // The stream's fields (next_in, avail_out, total_out, ...). REQUIRES: ready().
  [[nodiscard]] z_stream* get() noexcept { return &s_; }
  // One deflate or inflate call, by kind, with `flush`; zlib's return code. REQUIRES: ready().
  int run(int flush) noexcept { return kind_ == Kind::kDeflate ? deflate(&s_, flush) : inflate(&s_, flush); }

 private:
  Kind kind_;
  z_stream s_{};
  bool ready_ = false;
};

}  // namespace zarvin
