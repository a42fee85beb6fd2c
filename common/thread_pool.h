// A fixed pool of worker threads and the task groups that wait on them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zarvin {

// The processors this process may run on: its CPU affinity mask, lowered to a cgroup CPU
// quota where one is set (rounded up); at least 1.
[[nodiscard]] unsigned usable_cpu_count() noexcept;

// `threads` workers (at least 1) that run submitted tasks in submission order. The
// destructor finishes every queued task, then joins. Thread-safe.
class ThreadPool {
 public:
  explicit ThreadPool(unsigned threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  [[nodiscard]] unsigned size() const noexcept { return static_cast<unsigned>(workers_.size()); }

  // Queues `task`; a task must not throw.
  void submit(std::function<void()> task);

  // Runs one queued task on the calling thread; false when the queue was empty.
  bool run_one();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// Tasks submitted together and waited for together. wait() helps the pool run queued
// tasks while it waits, so a group may be waited on from inside a pool task.
class TaskGroup {
 public:
  explicit TaskGroup(ThreadPool& pool) noexcept : pool_(pool) {}
  ~TaskGroup() { wait(); }
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  void run(std::function<void()> task);
  // Returns when every task run() so far has finished.
  void wait();

 private:
  ThreadPool& pool_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::size_t pending_ = 0;
};

}  // namespace zarvin
