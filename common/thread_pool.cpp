// The worker pool and the processor count it defaults to.
#include "common/thread_pool.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

namespace zarvin {
namespace {

// Whole processors for `quota` microseconds of CPU time per `period`, rounded up.
unsigned processors_for(double quota, double period) noexcept {
  // Written as negated comparisons so that a NaN is turned away too, along with zero and v1's -1.
  // The result 0 means "no quota" to every caller.
  if (!(quota > 0) || !(period > 0)) return 0;
  const double n = std::ceil(quota / period);
  // Bounding n keeps the cast to unsigned in range. A quota of 150000 per 100000 gives 1.5,
  // rounded up to 2; 50000 per 100000 gives 1.
  return n >= 1 && n < 1e6 ? static_cast<unsigned>(n) : 0;
}

// v2 "cpu.max": "max <period>" or "<quota> <period>".
unsigned read_cpu_max(const std::string& dir) {
  std::ifstream f(dir + "/cpu.max");
  std::string quota;
  double period = 0;
  // The quota is read as text because it may be the word "max". std::stod throws on other
  // non-numeric text, which cgroup_cpu_quota catches.
  if (!(f >> quota >> period) || quota == "max") return 0;
  return processors_for(std::stod(quota), period);
}

// v1 "cpu.cfs_quota_us" (-1: none) and "cpu.cfs_period_us".
unsigned read_cfs_quota(const std::string& dir) {
  std::ifstream q(dir + "/cpu.cfs_quota_us");
  std::ifstream p(dir + "/cpu.cfs_period_us");
  double quota = 0;
  double period = 0;
  if (!(q >> quota) || !(p >> period)) return 0;
  return processors_for(quota, period);
}

// The tightest quota on `path` (below `mount`) and each of its ancestors up to the mount.
template <typename Read>
unsigned tightest_up_the_tree(const std::string& mount, std::string path, Read read) {
  // Here 0 stands for "no quota found yet", so it must not take part in the minimum.
  unsigned best = 0;
  for (;;) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    // For "/a/b" this reads mount/a/b, then mount/a, then the mount itself. The empty path is read
    // before the loop ends, so a quota on the mount counts too.
    const unsigned n = read(mount + path);
    if (n > 0 && (best == 0 || n < best)) best = n;
    if (path.empty()) return best;
    path.erase(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
  }
}

// Compares whole comma-separated names, so "cpu" is found in "cpu,cpuacct" but not in "cpuset".
bool lists_controller(std::string_view controllers, std::string_view name) {
  std::size_t at = 0;
  while (at <= controllers.size()) {
    const std::size_t end = std::min(controllers.find(',', at), controllers.size());
    if (controllers.substr(at, end - at) == name) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

unsigned cgroup_cpu_quota(const std::string& cgroup_root, const std::string& self_cgroup) noexcept {
  try {
    unsigned best = 0;
    const auto take = [&best](unsigned n) {
      if (n > 0 && (best == 0 || n < best)) best = n;
    };
    std::istringstream lines(self_cgroup);
    std::string line;
    while (std::getline(lines, line)) {
      // "<id>:<controllers>:<path>"; v2 has id 0 and no controllers.
      const std::size_t a = line.find(':');
      // A missing first colon passes npos on, so the one test below rejects lines with fewer than
      // two colons.
      const std::size_t b = a == std::string::npos ? a : line.find(':', a + 1);
      if (b == std::string::npos) continue;
      const std::string_view controllers = std::string_view(line).substr(a + 1, b - a - 1);
      // Everything after the second colon is the path, even if it holds more colons.
      const std::string path = line.substr(b + 1);
      if (controllers.empty()) {
        const std::string unified = cgroup_root;
        take(tightest_up_the_tree(unified, path, read_cpu_max));
        // With v1 and v2 mounted side by side, the v2 tree sits in a "unified" directory below the
        // root. A tree that is not there reads as no quota.
        take(tightest_up_the_tree(unified + "/unified", path, read_cpu_max));
      } else if (lists_controller(controllers, "cpu")) {
        // The v1 controller may be mounted alone or together with cpuacct, in either name order,
        // so each directory name is tried.
        for (const char* mount : {"/cpu", "/cpu,cpuacct", "/cpuacct,cpu"}) {
          take(tightest_up_the_tree(cgroup_root + mount, path, read_cfs_quota));
        }
      }
    }
    return best;
  } catch (...) {
    return 0;
  }
}

unsigned usable_cpu_count() noexcept {
  unsigned n = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  // The call fails when the kernel's mask is larger than cpu_set_t; n then stays 0 and the
  // hardware count below takes over.
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<unsigned>(CPU_COUNT(&set));
  if (n == 0) n = std::thread::hardware_concurrency();
  unsigned quota = 0;
  try {
    std::ifstream f("/proc/self/cgroup");
    std::stringstream text;
    text << f.rdbuf();
    quota = cgroup_cpu_quota("/sys/fs/cgroup", text.str());
  } catch (...) {
    quota = 0;
  }
  // hardware_concurrency may also report 0, and then the quota alone decides. A quota above the
  // affinity count changes nothing.
  if (quota > 0 && (n == 0 || quota < n)) n = quota;
  return n > 0 ? n : 1;
}

unsigned default_thread_count(std::size_t work_items) noexcept {
  const unsigned cpus = usable_cpu_count();
  if (work_items == 0) return 1;
  return work_items < cpus ? static_cast<unsigned>(work_items) : cpus;
}

ThreadPool::ThreadPool(unsigned threads) {
  if (threads == 0) threads = 1;
  workers_.reserve(threads);
  // Starting a thread can throw. The destructor does not run for an object whose constructor
  // threw, and destroying a joinable std::thread ends the program, so the clean-up has to happen
  // here.
  try {
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
  } catch (...) {
    // Threads already started must be joined before the members go away.
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : workers_) t.join();
    throw;
  }
}

// Setting stopping_ does not drop work: work() returns only once the queue is empty, so the joins
// wait for every queued task.
ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void ThreadPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  // Notified after the lock is released, so the woken thread need not block on it at once. The
  // thread woken may be a run_until() waiter instead of a worker.
  ready_.notify_one();
}

bool ThreadPool::run_one() {
  std::function<void()> task;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    task = std::move(queue_.front());
    queue_.pop_front();
  }
  // Runs outside the lock, so the task may itself submit to the pool.
  task();
  return true;
}

// `done` runs with mutex_ held and so must not call submit(), run_one() or wake(), which would
// lock it again.
void ThreadPool::run_until(const std::function<bool()>& done) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (done()) {
      if (!queue_.empty()) ready_.notify_one();  // a wake-up this thread took may have been for a task
      return;
    }
    if (queue_.empty()) {
      // The wait has no predicate: any wake-up, spurious ones included, goes back to the top,
      // where both `done` and the queue are checked again.
      ready_.wait(lock);
      continue;
    }
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

void ThreadPool::wake() {
  // Under the lock: a run_until() between its check and its sleep cannot miss it.
  std::lock_guard lock(mutex_);
  ready_.notify_all();
}

void ThreadPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // The wait ended with an empty queue, so stopping_ must be set. Testing the queue and not
      // the flag is what drains the remaining tasks first.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

void TaskGroup::finish_one() {
  ThreadPool& pool = pool_;  // a waiter that sees the count reach 0 may destroy the group
  // fetch_sub returns the count before the subtraction, so 1 marks the last task. Its release
  // half, paired with the acquire load in wait(), makes the tasks' writes visible to the waiter.
  if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) pool.wake();
}

void TaskGroup::run(std::function<void()> task) {
  // Counted before the task is queued; otherwise a fast worker could finish it first and take the
  // count below zero, or wait() could see 0 with the task still pending.
  pending_.fetch_add(1, std::memory_order_relaxed);
  try {
    pool_.submit([this, task = std::move(task)] {
      task();
      finish_one();
    });
  } catch (...) {
    finish_one();  // not queued: nothing to wait for
    throw;
  }
}

void TaskGroup::wait() {
  // Skips the pool's lock when nothing is pending, as in the destructor after an explicit wait().
  if (pending_.load(std::memory_order_acquire) == 0) return;
  pool_.run_until([this] { return pending_.load(std::memory_order_acquire) == 0; });
}

}  // namespace zarvin
