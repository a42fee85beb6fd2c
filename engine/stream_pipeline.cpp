// The chunk task and the stream's thread count.
#include "engine/internal/stream_pipeline.h"

#define ZSTD_STATIC_LINKING_ONLY  // the context size estimates
#include <zstd.h>

#include <algorithm>
#include <bit>
#include <new>
#include <optional>
#include <system_error>

#include "common/thread_pool.h"
#include "engine/codec/codec_options.h"
#include "engine/frame_format.h"
#include "engine/v1/frame_v1.h"
#include "engine/stream.h"

namespace zarvin {
namespace {

// Threads a stream works with: `threads`, or usable_cpu_count() for 0.
unsigned resolved(unsigned threads) noexcept { return threads != 0 ? threads : usable_cpu_count(); }

// libzstd's one-shot context as the segment coder sets it under `settings`: its tables over a
// segment and the prefix a linked one has (a one-shot call keeps no window or buffers of
// its own).
std::uint64_t zstd_context_bound(const codec::ZstdSettings& settings) noexcept {
  return codec::zstd_compressor_bound(settings, 2 * kSegmentLength);
}

// The choice's trial level (engine/codec/transform_choice.cpp).
constexpr int kTrialLevel = 1;
// What a coder holds besides its contexts and its segment buffers: the choice's statistics
// and trial samples, a deflate coder's state.
constexpr std::uint64_t kEncoderExtras = 2 * 1024 * 1024;
constexpr std::uint64_t kDecoderExtras = 256 * 1024;

}  // namespace

unsigned threads_for_first_frame(unsigned requested, std::uint64_t first_chunk_length, bool last) noexcept {
  const unsigned threads = requested != 0 ? requested : usable_cpu_count();
  if (!last) return threads;
  const std::size_t segments = segments_in_chunk(first_chunk_length);
  return segments < threads ? static_cast<unsigned>(segments > 0 ? segments : 1) : threads;
}

StreamPool start_stream_pool(std::optional<ThreadPool>& storage, unsigned wanted, std::size_t chunk_length) {
  storage.reset();
  if (wanted <= 1) return {};
  try {
    return {&storage.emplace(wanted), stream_chunks_in_flight(wanted, chunk_length)};
  } catch (const std::system_error&) {
    return {};  // no threads to be had
  }
}

namespace {

// Chunks in flight for every core to have a segment, with chunks of `segments` segments.
std::size_t chunks_for_cores(unsigned threads, std::size_t segments) noexcept {
  const unsigned t = resolved(threads);
  if (t <= 1) return 1;
  const unsigned busy = std::min(t, std::max(usable_cpu_count(), 1u));
  return 2 + (busy + segments - 1) / segments;
}

// A chunk of `chunk_length` bytes with the longest version 2 frame it makes.
std::uint64_t chunk_with_frame(std::uint64_t chunk_length) noexcept {
  return chunk_length + frame_length_bound(chunk_length, true);
}

}  // namespace

std::size_t stream_chunks_in_flight(unsigned threads, std::size_t chunk_length) noexcept {
  const std::size_t length = std::clamp<std::size_t>(chunk_length, kMinChunkLength, kChunkLength);
  const std::size_t wanted = chunks_for_cores(threads, segments_in_chunk(length));
  if (wanted <= 1) return wanted;
  // Short chunks: no more than the window of the longest ones holds in bytes.
  return std::min<std::size_t>(wanted, std::max<std::uint64_t>(1, stream_buffer_bound(threads) / chunk_with_frame(length)));
}

std::size_t stream_coders_in_flight(unsigned threads) noexcept {
  return std::min<std::size_t>(resolved(threads), stream_chunks_in_flight(threads) * kSegmentsPerChunk);
}

std::uint64_t segment_encoder_bound(int level) noexcept {
  const Result<codec::CodecOptions> options = codec::codec_options_for_level(level);
  if (!options) return 0;
  // A context that codes dense segments too holds whichever tables are the larger.
  const std::uint64_t coder =
      options->coder == codec::Coder::kZstd
          ? std::max(zstd_context_bound({options->coder_level, options->zstd_search}),
                     options->dense ? zstd_context_bound(codec::kDenseSettings) : 0)
          : 0;
  // The choice's trial context, and the link trial's where segment 3 may link.
  const std::uint64_t trials = zstd_context_bound({kTrialLevel, {}}) *
                               (options->link_third == codec::LinkThird::kWherePays ? 2 : 1);
  return coder + trials + 2 * kSegmentLength + kEncoderExtras;
}

std::uint64_t segment_decoder_bound() noexcept {
  return ZSTD_estimateDCtxSize() + kSegmentLength + kDecoderExtras;
}

std::uint64_t compress_memory_bound(unsigned threads, int level) noexcept {
  return stream_buffer_bound(threads) + stream_coders_in_flight(threads) * segment_encoder_bound(level);
}

std::uint64_t decompress_memory_bound(unsigned threads) noexcept {
  return stream_buffer_bound(threads) + stream_coders_in_flight(threads) * segment_decoder_bound();
}

std::uint64_t stream_buffer_bound(unsigned threads) noexcept {
  // Version 1 frames, still read, may be a little longer than version 2 ones.
  const std::uint64_t frame = std::max<std::uint64_t>(kMaxFrameLength, v1::max_frame_length());
  return chunks_for_cores(threads, kSegmentsPerChunk) * (kChunkLength + frame);
}

void ChunkTask::start(std::function<void()> work, ThreadPool* pool) {
  if (pool != nullptr) {
    running_ = true;
    try {
      pool->submit([this, work] {  // a copy: `work` stays whole should the submit fail
        work();
        std::lock_guard lock(mutex_);
        running_ = false;
        done_.notify_all();  // under the lock: the waiter may destroy this task right after
      });
      return;
    } catch (const std::bad_alloc&) {
      running_ = false;  // not queued: the chunk is done here, with the same bytes
    }
  }
  work();
}

void ChunkTask::wait() noexcept {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return !running_; });
}

}  // namespace zarvin
