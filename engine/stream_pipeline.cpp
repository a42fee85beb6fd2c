// The chunk task and the stream's thread count.
#include "engine/internal/stream_pipeline.h"

#include <algorithm>
#include <new>

#include "common/thread_pool.h"
#include "engine/frame_format.h"
#include "engine/v1/frame_v1.h"
#include "engine/stream.h"

namespace zarvin {

unsigned threads_for_first_frame(unsigned requested, std::uint64_t first_chunk_length, bool last) noexcept {
  const unsigned threads = requested != 0 ? requested : usable_cpu_count();
  if (!last) return threads;
  const std::size_t segments = segments_in_chunk(first_chunk_length);
  return segments < threads ? static_cast<unsigned>(segments > 0 ? segments : 1) : threads;
}

std::size_t stream_chunks_in_flight(unsigned threads) noexcept {
  if (threads <= 1) return 1;
  return 2 + (threads + kSegmentsPerChunk - 1) / kSegmentsPerChunk;
}

std::uint64_t stream_buffer_bound(unsigned threads) noexcept {
  // Version 1 frames, still read, may be a little longer than version 2 ones.
  const std::uint64_t frame = std::max<std::uint64_t>(kMaxFrameLength, v1::max_frame_length());
  return stream_chunks_in_flight(threads) * (kChunkLength + frame);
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
