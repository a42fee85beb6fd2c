// What a caller sets for compressing or decoding a stream: level, threads, progress.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/codec/levels.h"

namespace zarvin {

// Bytes read and written so far; called on the calling thread after each frame.
struct StreamProgress {
  std::uint64_t bytes_in = 0;
  std::uint64_t bytes_out = 0;
};
using ProgressCallback = std::function<void(const StreamProgress&)>;

struct StreamCompressOptions {
  // codec::kMinLevel..codec::kMaxLevel (1 fastest, 19 smallest), or the fast levels
  // codec::kMinFastLevel..-1; encode_frame refuses any other.
  int level = codec::kDefaultLevel;
  // Threads that compress, at most this many at any moment (the caller's own thread then
  // only reads, writes and waits); 0: usable_cpu_count(); fewer for a one-frame stream of
  // fewer segments. 1: everything on the caller's thread.
  unsigned threads = 0;
  ProgressCallback progress;
};

struct StreamDecompressOptions {
  unsigned threads = 0;  // as StreamCompressOptions::threads, for the threads that decode
  ProgressCallback progress;
};

}  // namespace zarvin
