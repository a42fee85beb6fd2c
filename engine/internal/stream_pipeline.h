// What compress_stream and decompress_stream share: how many chunks are in flight, and the
// pool task that carries one chunk while the caller reads and writes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "common/thread_pool.h"

namespace zarvin {

// The thread count a stream runs with: `requested`, or usable_cpu_count() for 0; no more
// than the first frame has segments when that frame (`first_chunk_length` bytes) is its
// stream's last, and at least 1. The bytes written never depend on it.
[[nodiscard]] unsigned threads_for_first_frame(unsigned requested, std::uint64_t first_chunk_length,
                                               bool last) noexcept;

// Runs one chunk's work beside the caller, as a task of the stream's pool: the chunk's own
// steps and its segments' tasks all run on the pool's workers, so a stream on N threads
// computes on N threads while the caller only reads, writes and waits. start() queues
// `work` on `pool`, or runs it on the calling thread before it returns when `pool` is null
// or the task cannot be queued; wait() (and the destructor) block until the work is done,
// without running any of it. `work` must not throw.
class ChunkTask {
 public:
  ChunkTask() = default;
  ~ChunkTask() { wait(); }
  ChunkTask(const ChunkTask&) = delete;
  ChunkTask& operator=(const ChunkTask&) = delete;

  void start(std::function<void()> work, ThreadPool* pool);
  void wait() noexcept;

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool running_ = false;
};

}  // namespace zarvin
