// The worker pool of a stream: sized for the whole stream, not only its first frame, and
// never a reason to fail. The test stands between the engine and the thread library (this
// executable defines pthread_create, counts the threads started and can refuse them), so
// nothing is added to the engine for it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

#include "engine/frame_format.h"
#include "tests/engine/stream_fixtures.h"

namespace {

std::atomic<int> started{0};
std::atomic<bool> refuse{false};

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  using F = int(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static F* const library = reinterpret_cast<F*>(dlsym(RTLD_NEXT, "pthread_create"));
  if (refuse.load()) return EAGAIN;
  started.fetch_add(1);
  return library(thread, attr, start, arg);
}

namespace zarvin::test {
namespace {

TEST(StreamPool, AOneSegmentStreamFollowedByALongOneDecodesOnTheThreadsAsked) {
  // The first frame alone would need one thread; the stream after it has two full chunks.
  const Result<Bytes> small = compress_bytes(mixed(1000, 3), 1);
  const Result<Bytes> big = compress_bytes(mixed(2 * kChunkLength, 4), 4);
  ASSERT_TRUE(small && big);
  started = 0;
  const Result<Bytes> back = decompress_bytes(concat(*small, *big), 4);
  ASSERT_TRUE(back) << back.status().message();
  EXPECT_EQ(back->size(), 1000 + 2 * kChunkLength);
  EXPECT_EQ(started.load(), 4);
}

TEST(StreamPool, APoolThatCannotStartLeavesTheWorkToTheCaller) {
  const Bytes input = mixed(kChunkLength + 3 * kSegmentLength, 5);
  const Result<Bytes> expected = compress_bytes(input, 1);
  ASSERT_TRUE(expected);
  refuse = true;
  const Result<Bytes> packed = compress_bytes(input, 4);
  const Result<Bytes> back = decompress_bytes(*expected, 4);
  refuse = false;
  ASSERT_TRUE(packed) << packed.status().message();
  EXPECT_TRUE(*packed == *expected);
  ASSERT_TRUE(back) << back.status().message();
  EXPECT_TRUE(*back == input);
}

}  // namespace
}  // namespace zarvin::test
