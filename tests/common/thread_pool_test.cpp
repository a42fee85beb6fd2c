// The worker pool: every task runs once, groups wait for exactly their own tasks (also from
// inside a task and from several threads at once), and the processor count it defaults to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/thread_pool.h"

namespace zarvin::test {
namespace {

TEST(ThreadPool, EveryTaskRunsOnceAndGroupsWaitForTheirOwn) {
  for (const unsigned threads : {1u, 2u, 8u}) {
    ThreadPool pool(threads);
    EXPECT_EQ(pool.size(), threads);
    std::vector<int> hits(1000, 0);
    {
      TaskGroup group(pool);
      for (int& h : hits) group.run([&h] { ++h; });
      group.wait();
      for (const int h : hits) ASSERT_EQ(h, 1);
    }
  }
  EXPECT_EQ(ThreadPool(0).size(), 1u);
}

// A task that waits on a group of its own helps run the queue instead of blocking a
// worker, so a pool of one thread finishes nested groups.
TEST(ThreadPool, NestedGroupsFinishOnOneThread) {
  ThreadPool pool(1);
  std::atomic<int> leaves{0};
  TaskGroup outer(pool);
  for (int i = 0; i < 4; ++i) {
    outer.run([&pool, &leaves] {
      TaskGroup inner(pool);
      for (int j = 0; j < 8; ++j) inner.run([&leaves] { leaves.fetch_add(1); });
      inner.wait();
    });
  }
  outer.wait();
  EXPECT_EQ(leaves.load(), 32);
}

TEST(ThreadPool, CallersSharingAPoolWaitOnlyForTheirGroups) {
  ThreadPool pool(3);
  std::vector<std::thread> callers;
  std::vector<long> sums(6, 0);
  for (std::size_t c = 0; c < sums.size(); ++c) {
    callers.emplace_back([&pool, &sums, c] {
      std::vector<long> parts(64, 0);
      TaskGroup group(pool);
      for (std::size_t i = 0; i < parts.size(); ++i) group.run([&parts, i, c] { parts[i] = static_cast<long>(i + c); });
      group.wait();
      for (const long p : parts) sums[c] += p;
    });
  }
  for (std::thread& t : callers) t.join();
  for (std::size_t c = 0; c < sums.size(); ++c) EXPECT_EQ(sums[c], 63 * 64 / 2 + 64 * static_cast<long>(c));
}

TEST(ThreadPool, DestructorFinishesQueuedTasks) {
  std::atomic<int> done{0};
  {
    ThreadPool pool(2);
    for (int i = 0; i < 100; ++i) pool.submit([&done] { done.fetch_add(1); });
  }
  EXPECT_EQ(done.load(), 100);
}

TEST(ThreadPool, DefaultThreadCountNeverExceedsTheWork) {
  const unsigned cpus = usable_cpu_count();
  EXPECT_GE(cpus, 1u);
  EXPECT_LE(cpus, std::max(1u, std::thread::hardware_concurrency()));
  EXPECT_EQ(default_thread_count(0), 1u);
  EXPECT_EQ(default_thread_count(1), 1u);
  EXPECT_EQ(default_thread_count(1000000), cpus);
  EXPECT_LE(default_thread_count(2), 2u);
}

// A cgroup tree in a temporary folder: v2 cpu.max on the process's cgroup or an ancestor,
// v1 cfs quota on the cpu controller, the tightest one rounded up.
TEST(ThreadPool, CgroupQuotaIsTheTightestUpTheTree) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("zarvin_cgroup_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const auto write = [&root](const std::string& file, const std::string& text) {
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text;
  };
  write("a/cpu.max", "250000 100000\n");
  write("a/b/cpu.max", "max 100000\n");
  write("cpu,cpuacct/job/cpu.cfs_quota_us", "150000\n");
  write("cpu,cpuacct/job/cpu.cfs_period_us", "100000\n");
  write("cpu,cpuacct/free/cpu.cfs_quota_us", "-1\n");
  write("cpu,cpuacct/free/cpu.cfs_period_us", "100000\n");
  struct Case {
    const char* self;
    unsigned quota;
  };
  const std::vector<Case> cases = {
      {"0::/a/b\n", 3},                             // the parent's 2.5 processors
      {"0::/a/b/c\n", 3},                           // a folder that does not exist
      {"0::/\n", 0},                                // no quota anywhere
      {"3:cpu,cpuacct:/job\n0::/\n", 2},            // v1: 1.5 processors
      {"3:cpu,cpuacct:/free\n0::/a\n", 3},          // v1 unlimited, v2 2.5
      {"3:cpuacct,cpu:/job\n1:memory:/a/b\n", 2},   // another controller's path is not read
      {"garbage", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(cgroup_cpu_quota(root.string(), c.self), c.quota) << c.self;
  fs::remove_all(root);
}

}  // namespace
}  // namespace zarvin::test
