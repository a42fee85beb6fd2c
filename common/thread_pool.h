// A fixed pool of worker threads, the task groups that wait on them, and the processor
// count a pool defaults to.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zarvin {

// The processors this process may run on: its CPU affinity mask, lowered to a cgroup CPU
// quota where one is set (v2 cpu.max or v1 cfs quota, on this cgroup or an ancestor,
// rounded up to whole processors); at least 1.
[[nodiscard]] unsigned usable_cpu_count() noexcept;

// The threads that should work on `work_items` independent tasks: usable_cpu_count(),
// never more than the tasks, at least 1. A caller that waits on a TaskGroup is one of
// them: its pool needs one worker fewer.
[[nodiscard]] unsigned default_thread_count(std::size_t work_items) noexcept;

// The tightest CPU quota, in whole processors rounded up, that the cgroup file system
// mounted at `cgroup_root` sets for the process whose /proc/<pid>/cgroup reads
// `self_cgroup`; 0 when none is set or nothing can be read. Used by usable_cpu_count.
[[nodiscard]] unsigned cgroup_cpu_quota(const std::string& cgroup_root, const std::string& self_cgroup) noexcept;

// `threads` workers (at least 1) that run submitted tasks in submission order. The
// destructor finishes every queued task, then joins. Thread-safe.
class ThreadPool {
 public:
  explicit ThreadPool(unsigned threads);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  [[nodiscard]] unsigned size() const noexcept { return static_cast<unsigned>(workers_.size()); }

  // Queues `task`; a task must not throw. Throws std::bad_alloc when the queue cannot grow.
  void submit(std::function<void()> task);

  // Runs one queued task on the calling thread; false when the queue was empty.
  bool run_one();

  // Runs queued tasks on the calling thread until `done()` holds, sleeping while there is
  // none; `done` is checked under the pool's lock. Whoever makes it true calls wake().
  void run_until(const std::function<bool()>& done);
  // Wakes every run_until() (and idle worker) to check again.
  void wake();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// Tasks submitted together and waited for together. wait() helps the pool run queued
// tasks (of any group) while it waits, also those queued after it started waiting, so a
// group may be waited on from inside a pool task without idling a worker; a caller from
// outside the pool computes beside its P workers while it waits. The
// group must outlive its tasks (the destructor waits); one group may be used from several
// threads.
class TaskGroup {
 public:
  explicit TaskGroup(ThreadPool& pool) noexcept : pool_(pool) {}
  ~TaskGroup() { wait(); }
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Queues `task` (which must not throw) on the pool. Throws std::bad_alloc when it cannot
  // be queued; the group then waits only for the tasks queued before.
  void run(std::function<void()> task);
  // Returns when every task run() so far has finished.
  void wait();

 private:
  void finish_one();

  ThreadPool& pool_;
  std::atomic<std::size_t> pending_{0};
};

}  // namespace zarvin
