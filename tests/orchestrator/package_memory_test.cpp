// The package engine when the heap cannot supply a buffer: every path says "out of memory"
// instead of crashing or reporting other bytes. This binary replaces the global allocation
// functions so that a test can make every allocation from a given size up fail.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "orchestrator/package.h"
#include "orchestrator/package_codec.h"
#include "tests/orchestrator/fixtures.h"

namespace {

std::atomic<std::size_t> fail_from{SIZE_MAX};

void* allocate(std::size_t n) noexcept {
  if (n >= fail_from.load(std::memory_order_relaxed)) return nullptr;
  return std::malloc(n == 0 ? 1 : n);
}

// Allocations of `n` bytes or more fail while it lives.
struct LargeAllocationsFail {
  explicit LargeAllocationsFail(std::size_t n) { fail_from = n; }
  ~LargeAllocationsFail() { fail_from = SIZE_MAX; }
};

}  // namespace

// The replacements pair malloc with free on purpose; GCC cannot see that they are one set.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t n) {
  if (void* p = allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace zarvin::test {
namespace {

constexpr std::size_t kSegment = 64 * 1024;

TEST(PackageMemory, EveryStageReportsOutOfMemory) {
  // One RLE segment: a Zarvin payload whose decoding needs 2 * 64 KiB + 1 of scratch.
  const Bytes rle = sparse_noise(kSegment);
  const Bytes rle_package = encode_package(rle, kSegment, {}, nullptr).value();
  ASSERT_EQ(rle_package[package_types_offset()], SEGMENT_ZARVIN);
  const Bytes text = text_like(4 * kSegment);
  const Bytes text_package = encode_package(text, kSegment, {}, nullptr).value();

  struct Case {
    const char* name;
    std::size_t fail_from;
    std::function<Status()> run;
  };
  ThreadPool pool(2);
  const std::vector<Case> cases = {
      {"encode: worker buffers", 2 * kSegment, [&] { return encode_package(text, kSegment, {}, &pool).status(); }},
      {"decode: the output", 4 * kSegment, [&] { return decode_package(text_package, UINT64_MAX, &pool).status(); }},
      {"decode: a segment's scratch", kSegment + 1,
       [&] { return decode_package(rle_package, UINT64_MAX, nullptr).status(); }},
      {"programs' decoder: a segment's scratch", kSegment + 1,
       [&] { return decompress_concurrent(rle_package, UINT64_MAX, kPackageEngineSegments).status(); }},
  };
  for (const Case& c : cases) {
    Status s;
    {
      const LargeAllocationsFail failing(c.fail_from);
      s = c.run();
    }
    EXPECT_EQ(s.code(), StatusCode::kOutOfMemory) << c.name << ": " << s.message();
    // A reason the tool can print after the file's name, not a label.
    EXPECT_NE(s.message().find("out of memory"), std::string::npos) << c.name << ": " << s.message();
  }
  EXPECT_EQ(decode_package(rle_package, UINT64_MAX, nullptr).value(), rle);  // and with memory, it decodes
}

}  // namespace
}  // namespace zarvin::test
