// The work of one chunk or frame of a push context: queued on the context's pool, or done
// on the calling thread when it has none, and waited for without running any of it, so a
// context on N threads computes on N.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include "common/thread_pool.h"

namespace zarvin::api {

class PoolJob {
 public:
  PoolJob() = default;
  ~PoolJob() { wait(); }
  PoolJob(const PoolJob&) = delete;
  PoolJob& operator=(const PoolJob&) = delete;

  // Runs `work` (which must not throw) on `pool`, or here and now when `pool` is null or
  // the task cannot be queued.
  void start(std::function<void()> work, ThreadPool* pool) {
    work_ = std::move(work);
    if (pool != nullptr) {
      {
        std::lock_guard lock(mutex_);
        running_ = true;
      }
      try {
        pool->submit([this] {
          work_();
          std::lock_guard lock(mutex_);
          running_ = false;
          done_.notify_all();
        });
        return;
      } catch (...) {
        std::lock_guard lock(mutex_);
        running_ = false;
      }
    }
    work_();
  }
  [[nodiscard]] bool finished() {
    std::lock_guard lock(mutex_);
    return !running_;
  }
  void wait() noexcept {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return !running_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool running_ = false;
  std::function<void()> work_;
};

}  // namespace zarvin::api
