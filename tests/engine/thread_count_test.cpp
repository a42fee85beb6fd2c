// A stream on N threads never compresses or decodes on more than N at once. The test
// stands between the engine and libdeflate (this executable defines the two libdeflate
// calls that do the work, counts the callers inside them, and forwards to the library),
// so nothing is added to the engine for it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libdeflate.h>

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

extern "C" size_t libdeflate_deflate_compress(libdeflate_compressor* c, const void* in, size_t in_nbytes, void* out,
                                              size_t out_nbytes_avail) {
  using F = size_t(libdeflate_compressor*, const void*, size_t, void*, size_t);
  const Inside counted;
  return library<F>("libdeflate_deflate_compress")(c, in, in_nbytes, out, out_nbytes_avail);
}

extern "C" libdeflate_result libdeflate_gzip_decompress_ex(libdeflate_decompressor* d, const void* in,
                                                           size_t in_nbytes, void* out, size_t out_nbytes_avail,
                                                           size_t* actual_in, size_t* actual_out) {
  using F = libdeflate_result(libdeflate_decompressor*, const void*, size_t, void*, size_t, size_t*, size_t*);
  const Inside counted;
  return library<F>("libdeflate_gzip_decompress_ex")(d, in, in_nbytes, out, out_nbytes_avail, actual_in, actual_out);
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
    const Result<Bytes> packed = compress_bytes(input, threads, DeflateEngine::kLibdeflate);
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
