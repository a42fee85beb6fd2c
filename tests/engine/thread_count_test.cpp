// A stream on N threads never compresses or decodes on more than N at once. The test
// stands between the engine and zstd, the default segment coder (this executable defines
// the two zstd calls that do the work, counts the callers inside them, and forwards to
// the library), so nothing is added to the engine for it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <atomic>

#include "engine/frame_format.h"
#include "tests/engine/stream_fixtures.h"

namespace {

std::atomic<int> inside{0};
std::atomic<int> most_inside{0};

// Counts the caller in for the life of the object.
class Inside {
 public:
  Inside() noexcept {
    const int now = inside.fetch_add(1) + 1;
    int seen = most_inside.load();
    while (now > seen && !most_inside.compare_exchange_weak(seen, now)) {
    }
  }
  ~Inside() { inside.fetch_sub(1); }
  Inside(const Inside&) = delete;
  Inside& operator=(const Inside&) = delete;
};

template <typename Function>
Function* library(const char* name) {
  static Function* const f = reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
  return f;
}

}  // namespace

extern "C" size_t ZSTD_compress2(ZSTD_CCtx* c, void* out, size_t capacity, const void* in, size_t size) {
  using F = size_t(ZSTD_CCtx*, void*, size_t, const void*, size_t);
  const Inside counted;
  return library<F>("ZSTD_compress2")(c, out, capacity, in, size);
}

extern "C" size_t ZSTD_decompressDCtx(ZSTD_DCtx* d, void* out, size_t capacity, const void* in, size_t size) {
  using F = size_t(ZSTD_DCtx*, void*, size_t, const void*, size_t);
  const Inside counted;
  return library<F>("ZSTD_decompressDCtx")(d, out, capacity, in, size);
}

namespace zarvin::test {
namespace {

TEST(StreamThreadCount, NeverMoreThreadsAtWorkThanAsked) {
  // Two frames: both in flight at once, each with more segments than threads.
  const Bytes input = mixed(kChunkLength + 8 * kSegmentLength, 9);
  Bytes stream;
  for (const unsigned threads : {1u, 2u, 3u}) {
    SCOPED_TRACE(threads);
    most_inside = 0;
    const Result<Bytes> packed = compress_bytes(input, threads);
    ASSERT_TRUE(packed) << packed.status().message();
    EXPECT_GE(most_inside.load(), 1);
    EXPECT_LE(most_inside.load(), static_cast<int>(threads));
    if (stream.empty()) stream = *packed;
    EXPECT_TRUE(*packed == stream);

    most_inside = 0;
    const Result<Bytes> back = decompress_bytes(stream, threads);
    ASSERT_TRUE(back) << back.status().message();
    EXPECT_TRUE(*back == input);
    EXPECT_GE(most_inside.load(), 1);
    EXPECT_LE(most_inside.load(), static_cast<int>(threads));
  }
}

}  // namespace
}  // namespace zarvin::test
