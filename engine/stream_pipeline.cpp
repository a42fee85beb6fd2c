// The chunk thread and the stream's thread count.
#include "engine/internal/stream_pipeline.h"

#include <system_error>

#include "common/thread_pool.h"
#include "engine/frame_format.h"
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
  return stream_chunks_in_flight(threads) * (kChunkLength + kMaxFrameLength);
}

void ChunkTask::start(std::function<void()> work, bool beside) {
  if (beside) {
    try {
      thread_ = std::thread(work);  // a copy: `work` stays whole should the start fail
      return;
    } catch (const std::system_error&) {
      // No thread to be had: the chunk is done here, with the same bytes.
    }
  }
  work();
}

void ChunkTask::wait() noexcept {
  if (thread_.joinable()) thread_.join();
}

}  // namespace zarvin
