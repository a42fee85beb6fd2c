// What a caller sets for compressing or decoding a stream: level, threads, chunk length,
// progress.
#pragma once

#include <atomic>
#include <cstddef>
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

// The chunk lengths a writer may be set to: a multiple of kChunkLengthUnit from
// kMinChunkLength up to kMaxChunkLength (the longest chunk a frame may hold, and the
// writer's default).
inline constexpr std::size_t kChunkLengthUnit = 64 * 1024;
inline constexpr std::size_t kMinChunkLength = kChunkLengthUnit;
inline constexpr std::size_t kMaxChunkLength = 32 * 1024 * 1024;

struct StreamCompressOptions {
  // codec::kMinLevel..codec::kMaxLevel (1 fastest, 19 smallest), or the fast levels
  // codec::kMinFastLevel..-1; encode_frame refuses any other.
  int level = codec::kDefaultLevel;
  // Threads that compress, at most this many at any moment (the caller's own thread then
  // only reads, writes and waits); 0: usable_cpu_count(); fewer for a one-frame stream of
  // fewer segments. 1: everything on the caller's thread.
  unsigned threads = 0;
  // Input bytes per frame (every frame but a stream's last holds exactly this many): 0 for
  // the level's, chunk_length_for_level(level), else kMinChunkLength..kMaxChunkLength in steps of
  // kChunkLengthUnit; encode_frame refuses any other. Shorter chunks make more frames, each
  // decodable apart, for a little more size; the bytes for a length never depend on the
  // thread count.
  std::size_t chunk_length = 0;
  ProgressCallback progress;
  SegmentCounter* segment_progress = nullptr;  // not owned; outlives the call
};

struct StreamDecompressOptions {
  unsigned threads = 0;  // as StreamCompressOptions::threads, for the threads that decode
  ProgressCallback progress;
  SegmentCounter* segment_progress = nullptr;  // not owned; outlives the call
};

}  // namespace zarvin
