// What a caller sets for compressing or decoding a stream: level, threads, progress.
#pragma once

#include <atomic>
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

// Work done inside frames, for progress that moves between frames: the workers add each
// segment's bytes as soon as it is coded (compressing: its input bytes) or decoded
// (decoding: its stored bytes; version 1 frames count whole), in any order, before its
// frame is reported. It never changes the bytes written; a null counter costs nothing.
using SegmentCounter = std::atomic<std::uint64_t>;

struct StreamCompressOptions {
  // codec::kMinLevel..codec::kMaxLevel (1 fastest, 19 smallest), or the fast levels
  // codec::kMinFastLevel..-1; encode_frame refuses any other.
  int level = codec::kDefaultLevel;
  // Threads that compress, at most this many at any moment (the caller's own thread then
  // only reads, writes and waits); 0: usable_cpu_count(); fewer for a one-frame stream of
  // fewer segments. 1: everything on the caller's thread.
  unsigned threads = 0;
  ProgressCallback progress;
  SegmentCounter* segment_progress = nullptr;  // not owned; outlives the call
};

struct StreamDecompressOptions {
  unsigned threads = 0;  // as StreamCompressOptions::threads, for the threads that decode
  ProgressCallback progress;
  SegmentCounter* segment_progress = nullptr;  // not owned; outlives the call
};

}  // namespace zarvin
