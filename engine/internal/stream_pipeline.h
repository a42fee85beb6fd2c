// What compress_stream and decompress_stream share: how many chunks are in flight, and the
// pool task that carries one chunk while the caller reads and writes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "common/status.h"
#include "common/thread_pool.h"
#include "engine/stream.h"

namespace zarvin {

// The thread count a stream runs with: `requested`, or usable_cpu_count() for 0; no more
// than the first frame has segments when that frame (`first_chunk_length` bytes) is its
// stream's last, and at least 1. The bytes written never depend on it.
[[nodiscard]] unsigned threads_for_first_frame(unsigned requested, std::uint64_t first_chunk_length,
                                               bool last) noexcept;

// A stream's pool and how many chunks it may keep in flight.
struct StreamPool {
  ThreadPool* pool = nullptr;  // null: the calling thread does the work
  std::size_t window = 1;
};

// Empties `storage` (nothing may be in flight on it), then starts a pool of `wanted`
// threads in it when `wanted` > 1, its window sized for chunks of `chunk_length` bytes
// (stream_chunks_in_flight). A pool that cannot start its threads leaves the work on the
// calling thread, one chunk at a time, with the same bytes.
[[nodiscard]] StreamPool start_stream_pool(std::optional<ThreadPool>& storage, unsigned wanted,
                                           std::size_t chunk_length = kChunkLength);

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
  // Whether the work is done; never waits for it.
  [[nodiscard]] bool finished() noexcept {
    std::lock_guard lock(mutex_);
    return !running_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool running_ = false;
};

// The chunks of one stream in flight, oldest first: the pool they run on, started once the
// first chunk shows how much work there is (and widened should a decoded stream turn out
// longer than its first frame), and the window that bounds them. Job has a
// ChunkTask `task` and a `run(ThreadPool*)` that does its work; `finish` hands the oldest
// job's result on (to the sink) once its work is done. Jobs still in flight when the
// window goes are joined before the pool stops. A window may run on a pool kept by its
// caller from stream to stream (`kept`, which must outlive it): one already there with
// enough workers, and no more than asked, is used as it is.
template <typename Job>
class ChunkWindow {
 public:
  using Finish = std::function<Status(Job&)>;
  explicit ChunkWindow(Finish finish, std::optional<ThreadPool>* kept = nullptr)
      : finish_(std::move(finish)), pool_(kept != nullptr ? *kept : own_pool_) {}

  // Sizes the pool from the stream's first chunk (threads_for_first_frame). Call it once,
  // before the first add(). A pool that cannot start its threads leaves all the work on
  // the calling thread, with the same bytes. `chunk_length` sizes the window: a writer's
  // own, a reader's first frame's (then fit() to each frame).
  void start_pool(unsigned requested, std::uint64_t first_chunk_length, bool last,
                  std::size_t chunk_length = kChunkLength) {
    chunk_length_ = chunk_length;
    most_threads_ = threads_for_first_frame(requested, 0, false);
    use_threads(threads_for_first_frame(requested, first_chunk_length, last));
  }

  // Jobs the window keeps in flight at most (until fit() narrows it).
  [[nodiscard]] std::size_t capacity() const noexcept { return window_; }

  // Raises the pool to `requested` threads (0: usable_cpu_count()) once the stream turns
  // out longer than its first frame said (a one-frame stream followed by another): the
  // jobs in flight are finished first. Does nothing when the pool is that large already.
  // Result: the failure of a job finished here.
  [[nodiscard]] Status widen_pool(unsigned requested) {
    const unsigned threads = threads_for_first_frame(requested, 0, false);
    if (threads <= threads_) return {};
    if (Status s = drain(); !s) return s;
    use_threads(threads);
    return {};
  }

  // A reader's window, sized by the longest chunk it has seen: a frame whose chunk is
  // longer than any before narrows it (shorter chunks keep more frames in flight within
  // the same bytes), the oldest jobs finished until it holds. Result: whether it narrowed
  // (buffers handed back by shorter frames are then best let go), or the failure of a job
  // finished here.
  [[nodiscard]] Result<bool> fit(std::size_t chunk_length) {
    if (chunk_length <= chunk_length_) return false;
    chunk_length_ = chunk_length;
    if (workers_ == nullptr) return false;  // one job at a time already
    window_ = stream_chunks_in_flight(threads_, chunk_length_);
    while (jobs_.size() >= window_) {
      if (Status s = finish_oldest(); !s) return s;
    }
    return true;
  }

  // Starts `job`'s work; when the window is full, first finishes the oldest job.
  [[nodiscard]] Status add(std::unique_ptr<Job> job) {
    Job* const j = job.get();
    jobs_.push_back(std::move(job));
    ThreadPool* const workers = workers_;
    j->task.start([j, workers] { j->run(workers); }, workers);
    return jobs_.size() >= window_ ? finish_oldest() : Status();
  }

  // Finishes every job in flight, oldest first; the first failure stops it.
  [[nodiscard]] Status drain() {
    while (!jobs_.empty()) {
      if (Status s = finish_oldest(); !s) return s;
    }
    return {};
  }

 private:
  Status finish_oldest() {
    Job& job = *jobs_.front();
    job.task.wait();
    Status s = finish_(job);
    if (s) jobs_.pop_front();
    return s;
  }

  // No job may be in flight.
  void use_threads(unsigned threads) {
    workers_ = nullptr;
    threads_ = threads;
    if (threads <= 1) {  // the calling thread alone; a kept pool stays for later streams
      window_ = 1;
      return;
    }
    if (pool_ && pool_->size() >= threads && pool_->size() <= most_threads_) {
      workers_ = &*pool_;
      window_ = stream_chunks_in_flight(threads, chunk_length_);
      return;
    }
    const StreamPool started = start_stream_pool(pool_, threads, chunk_length_);
    workers_ = started.pool;
    window_ = started.window;
  }

  Finish finish_;
  std::optional<ThreadPool> own_pool_;
  std::optional<ThreadPool>& pool_;  // own_pool_, or the caller's
  ThreadPool* workers_ = nullptr;
  unsigned threads_ = 1;  // asked of the pool (it may have failed to start)
  unsigned most_threads_ = 1;  // the threads asked for the stream
  std::size_t chunk_length_ = kChunkLength;
  std::size_t window_ = 1;
  std::deque<std::unique_ptr<Job>> jobs_;  // after the pool: joined before it stops
};

}  // namespace zarvin
