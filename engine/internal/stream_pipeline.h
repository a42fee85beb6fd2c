// What compress_stream and decompress_stream share: how many chunks are in flight, and the
// thread that carries one chunk through the pool while the caller reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

namespace zarvin {

// The thread count a stream runs with: `requested`, or usable_cpu_count() for 0; no more
// than the first frame has segments when that frame (`first_chunk_length` bytes) is its
// stream's last, and at least 1. The bytes written never depend on it.
[[nodiscard]] unsigned threads_for_first_frame(unsigned requested, std::uint64_t first_chunk_length,
                                               bool last) noexcept;

// Runs one chunk's work beside the caller. start() runs `work` on a new thread when
// `beside` is set and a thread can be started, else on the calling thread before it
// returns; wait() (and the destructor) return once the work is done. `work` must not throw.
class ChunkTask {
 public:
  ChunkTask() = default;
  ~ChunkTask() { wait(); }
  ChunkTask(const ChunkTask&) = delete;
  ChunkTask& operator=(const ChunkTask&) = delete;

  void start(std::function<void()> work, bool beside);
  void wait() noexcept;

 private:
  std::thread thread_;
};

}  // namespace zarvin
