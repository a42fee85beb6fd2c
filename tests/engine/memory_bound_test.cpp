// The heap a stream takes, counted by this executable's own allocator (libzstd's contexts
// included): independent of the stream's length, within compress_memory_bound() and
// decompress_memory_bound() on any thread count, and not raised by a forged header.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "engine/frame_format.h"
#include "engine/push_decompressor.h"
#include "tests/engine/stream_fixtures.h"

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

void count_in(std::size_t n) noexcept {
  const std::size_t now = live.fetch_add(n) + n;
  std::size_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
}
void count_out(std::size_t n) noexcept { live.fetch_sub(n); }

}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Under a sanitizer, which owns malloc, only the C++ heap is counted (libzstd's contexts
// are not): each block carries its size in front, so delete can count it off.
namespace {

constexpr std::size_t kHeader = alignof(std::max_align_t);

void* counted_new(std::size_t n) {
  void* p = std::malloc(n + kHeader);
  if (p == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(p) = n;
  count_in(n);
  return static_cast<char*>(p) + kHeader;
}

void counted_delete(void* q) noexcept {
  if (q == nullptr) return;
  void* p = static_cast<char*>(q) - kHeader;
  count_out(*static_cast<std::size_t*>(p));
  std::free(p);
}

// Aligned blocks (the stream's big buffers) carry their size one alignment in front.
void* counted_aligned_new(std::size_t n, std::align_val_t a) {
  const std::size_t align = std::max(static_cast<std::size_t>(a), kHeader);
  void* p = std::aligned_alloc(align, (n + align + align - 1) / align * align);
  if (p == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(p) = n;
  count_in(n);
  return static_cast<char*>(p) + align;
}

void counted_aligned_delete(void* q, std::align_val_t a) noexcept {
  if (q == nullptr) return;
  const std::size_t align = std::max(static_cast<std::size_t>(a), kHeader);
  void* p = static_cast<char*>(q) - align;
  count_out(*static_cast<std::size_t*>(p));
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return counted_new(n); }
void* operator new[](std::size_t n) { return counted_new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return counted_new(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { counted_delete(p); }
void operator delete[](void* p) noexcept { counted_delete(p); }
void operator delete(void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_delete(p); }
void* operator new(std::size_t n, std::align_val_t a) { return counted_aligned_new(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted_aligned_new(n, a); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return counted_aligned_new(n, a);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept {
  return operator new(n, a, t);
}
void operator delete(void* p, std::align_val_t a, const std::nothrow_t&) noexcept { counted_aligned_delete(p, a); }
void operator delete[](void* p, std::align_val_t a, const std::nothrow_t&) noexcept { counted_aligned_delete(p, a); }
void operator delete(void* p, std::align_val_t a) noexcept { counted_aligned_delete(p, a); }
void operator delete[](void* p, std::align_val_t a) noexcept { counted_aligned_delete(p, a); }
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept { counted_aligned_delete(p, a); }
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept { counted_aligned_delete(p, a); }

#else
// The whole heap, libzstd's contexts included: glibc's allocator interposed for the
// process (C++'s operator new takes its blocks from malloc), each block counted at its
// usable size.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
  void* p = __libc_malloc(n);
  if (p != nullptr) count_in(malloc_usable_size(p));
  return p;
}
void free(void* p) {
  if (p == nullptr) return;
  count_out(malloc_usable_size(p));
  __libc_free(p);
}
void* calloc(std::size_t n, std::size_t size) {
  void* p = __libc_calloc(n, size);
  if (p != nullptr) count_in(malloc_usable_size(p));
  return p;
}
void* realloc(void* old, std::size_t n) {
  const std::size_t before = old != nullptr ? malloc_usable_size(old) : 0;
  void* p = __libc_realloc(old, n);
  if (p != nullptr) {
    count_out(before);
    count_in(malloc_usable_size(p));
  } else if (n == 0 && old != nullptr) {
    count_out(before);  // freed
  }
  return p;
}
void* memalign(std::size_t align, std::size_t n) {
  void* p = __libc_memalign(align, n);
  if (p != nullptr) count_in(malloc_usable_size(p));
  return p;
}
void* aligned_alloc(std::size_t align, std::size_t n) { return memalign(align, n); }
int posix_memalign(void** out, std::size_t align, std::size_t n) {
  if (align < sizeof(void*) || (align & (align - 1)) != 0) return EINVAL;
  void* p = memalign(align, n);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
void* valloc(std::size_t n) { return memalign(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), n); }
void* pvalloc(std::size_t n) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return memalign(page, (n + page - 1) / page * page);
}
}
#endif

namespace zarvin::test {
namespace {


// A source of `length` bytes of mixed data made as they are read (nothing held).
// A ramp of steps (coded by lane delta) or, with `repeats`, a 64 KiB block of noise over
// and over: coded as it is, so segments link, and quickly even at level 19.
class GeneratedSource final : public ByteSource {
 public:
  explicit GeneratedSource(std::size_t length, bool repeats = false) : left_(length), repeats_(repeats) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    const std::size_t n = std::min(out.size(), left_);
    for (std::size_t i = 0; i < n; ++i, ++at_) out[i] = repeats_ ? noise_at(at_ % 65536) : ramp_at(at_);
    left_ -= n;
    return n;
  }

 private:
  static std::uint8_t ramp_at(std::size_t at) noexcept { return static_cast<std::uint8_t>((at >> 10) * 7 + (at & 3)); }
  static std::uint8_t noise_at(std::size_t at) noexcept {
    std::uint64_t x = (at + 1) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    return static_cast<std::uint8_t>(x >> 56);
  }
  std::size_t left_;
  bool repeats_;
  std::size_t at_ = 0;
};

// Sink that keeps the stream it is given; reserved up front so its growth is not counted.
class StreamSink final : public ByteSink {
 public:
  explicit StreamSink(std::size_t capacity) { bytes.reserve(capacity); }
  Status write(std::span<const std::uint8_t> b) override {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return {};
  }
  Bytes bytes;
};

// Peak heap of `run` above what was live before it.
template <typename Run>
std::size_t peak_of(Run run) {
  const std::size_t before = live.load();
  peak.store(before);
  run();
  return peak.load() - before;
}

TEST(MemoryBound, StreamsLongerThanTheWindowStayWithinTheBoundOnAnyThreadCount) {
  // On one thread streams of 3 and 8 chunks (the same bound: it does not grow with the
  // length); on more, streams of two chunks more than the window holds. Level 19 has the
  // largest coder contexts, linked segments (a window over two segments) the largest of all.
  struct Case {
    unsigned threads;
    int level;
    std::size_t chunks;
    bool linked = false;
  };
  const std::size_t four = stream_chunks_in_flight(4), all = stream_chunks_in_flight(15);
  for (const Case c : {Case{1, 3, 3}, Case{1, 3, 8}, Case{4, 3, four + 2}, Case{15, 3, all + 2},
                       Case{4, 19, four + 1}, Case{4, 19, four + 1, true}}) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, level " << c.level << ", " << c.chunks << " chunks"
                                    << (c.linked ? ", linked" : ""));
    const std::size_t length = c.chunks * kChunkLength + 12345;
    StreamSink stream(length / 32);
    GeneratedSource in(length, c.linked);
    StreamCompressOptions options;
    options.threads = c.threads;
    options.level = c.level;
    const std::size_t compressing = peak_of([&] { ASSERT_TRUE(compress_stream(in, stream, options)); });
    EXPECT_LE(compressing, compress_memory_bound(c.threads, c.level));
    MemorySource frames(stream.bytes);
    DiscardSink out;
    StreamDecompressOptions decode;
    decode.threads = c.threads;
    const std::size_t decoding = peak_of([&] { ASSERT_TRUE(decompress_stream(frames, out, decode)); });
    EXPECT_EQ(out.written, length);
    EXPECT_LE(decoding, decompress_memory_bound(c.threads));
  }
}

TEST(MemoryBound, GrowingFramesDecodeWithinTheBound) {
  // Stored frames each a byte longer than the one before (streams of C - 4 ... C bytes of
  // noise, concatenated): no frame's buffer handed back fits the next. A reader that keeps
  // the short buffer while it takes the longer one holds a frame more than the bound.
  const Bytes input = noise(kChunkLength, 21);
  StreamSink stream(5 * (kMaxFrameLength + 1));
  for (std::size_t length = kChunkLength - 4; length <= kChunkLength; ++length) {
    MemorySource in(std::span<const std::uint8_t>(input).first(length));
    StreamCompressOptions options;
    options.level = 1;
    options.threads = 8;
    ASSERT_TRUE(compress_stream(in, stream, options));
  }
  ASSERT_GT(stream.bytes.size(), 5 * kChunkLength);  // stored: the frames grow by a byte
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    const std::size_t bound = decompress_memory_bound(threads);
    MemorySource frames(stream.bytes);
    DiscardSink out;
    StreamDecompressOptions decode;
    decode.threads = threads;
    const std::size_t decoding = peak_of([&] { ASSERT_TRUE(decompress_stream(frames, out, decode)); });
    EXPECT_EQ(out.written, 5 * kChunkLength - 10);
    EXPECT_LE(decoding, bound);
  }
}

// Reads `inner` without lending it: every frame is copied into a buffer of the reader's.
class CopiedSource final : public ByteSource {
 public:
  explicit CopiedSource(ByteSource& inner) noexcept : inner_(inner) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override { return inner_.read(out); }

 private:
  ByteSource& inner_;
};

TEST(MemoryBound, ShortFramesThenLongOnesDecodeWithinTheBound) {
  // Frames of the shortest chunks keep many more in flight; the first long frame after
  // them narrows the window back (long stored frames, copied: a window kept wide would
  // hold twice the bound), and the short frames' buffers are let go.
  const Bytes long_part = noise(4 * kChunkLength + 11, 5);
  StreamSink stream(long_part.size() + kMaxFrameLength);
  {
    GeneratedSource in(40 * kMinChunkLength + 7);
    StreamCompressOptions options;
    options.level = 1;
    options.threads = 8;
    options.chunk_length = kMinChunkLength;
    ASSERT_TRUE(compress_stream(in, stream, options));
    MemorySource noisy(long_part);
    options.chunk_length = kChunkLength;
    ASSERT_TRUE(compress_stream(noisy, stream, options));
  }
  const unsigned threads = 4;
  MemorySource frames(stream.bytes);
  CopiedSource copied(frames);
  DiscardSink out;
  StreamDecompressOptions decode;
  decode.threads = threads;
  const std::size_t decoding = peak_of([&] { ASSERT_TRUE(decompress_stream(copied, out, decode)); });
  EXPECT_EQ(out.written, 40 * kMinChunkLength + 7 + long_part.size());
  EXPECT_LE(decoding, decompress_memory_bound(threads));

  // The push decoder fed 64 KiB pieces, whose output is pulled only when it holds back
  // input (as much as it keeps), sizes its window the same way, within its own bound (two
  // chunks waiting to be pulled and the frame it gathers more).
  std::size_t pushed_out = 0;
  const std::size_t pushing = peak_of([&] {
    PushDecompressor push(decode);
    Bytes room(1 << 20);
    const auto drain = [&] {
      for (std::size_t got = 1; got > 0;) {
        got = 0;
        ASSERT_TRUE(push.pull(room, got));
        pushed_out += got;
      }
    };
    for (std::size_t at = 0; at < stream.bytes.size();) {
      std::size_t taken = 0;
      const std::span<const std::uint8_t> all(stream.bytes);
      ASSERT_TRUE(push.push(all.subspan(at, std::min<std::size_t>(65536, all.size() - at)), taken));
      at += taken;
      if (taken == 0) drain();
    }
    ASSERT_TRUE(push.end());
    drain();
  });
  EXPECT_EQ(pushed_out, out.written);
  EXPECT_LE(pushing, push_decompress_memory_bound(threads));
}

TEST(MemoryBound, AKeptDecompressorHoldsNoMoreThanTheBound) {
  // Stored frames of 8 MiB chunks keep six in flight on four threads; a stream of long
  // frames decoded after them by the same decompressor keeps three. The buffers the first
  // stream left beyond the second's window go, or the second holds them beside its own.
  const std::size_t mid = 8 * 1024 * 1024;
  StreamSink mid_stream(8 * mid + kMaxFrameLength);
  StreamSink long_stream(3 * kChunkLength + kMaxFrameLength);
  {
    const Bytes mid_part = noise(7 * mid + 5, 7);
    MemorySource in(mid_part);
    StreamCompressOptions options;
    options.level = 1;
    options.threads = 8;
    options.chunk_length = mid;
    ASSERT_TRUE(compress_stream(in, mid_stream, options));
    const Bytes long_part = noise(3 * kChunkLength + 11, 6);
    MemorySource noisy(long_part);
    options.chunk_length = kChunkLength;
    ASSERT_TRUE(compress_stream(noisy, long_stream, options));
  }
  const unsigned threads = 4;
  StreamDecompressOptions decode;
  decode.threads = threads;
  StreamDecompressor kept;
  std::size_t written = 0;
  const std::size_t peak = peak_of([&] {
    for (const Bytes* stream : {&mid_stream.bytes, &long_stream.bytes}) {
      MemorySource frames(*stream);
      CopiedSource copied(frames);
      DiscardSink out;
      ASSERT_TRUE(kept.decompress(copied, out, decode));
      written += out.written;
    }
  });
  EXPECT_EQ(written, 7 * mid + 5 + 3 * kChunkLength + 11);
  EXPECT_LE(peak, decompress_memory_bound(threads));
}

TEST(MemoryBound, ALentInputIsCompressedWithoutAChunkBuffer) {
  // The same two chunks and a bit, from a buffer that lends them and through a source that
  // must be copied: the lent chunks are coded where they lie, so their stream takes at
  // least a chunk's buffer less, on one thread and on four.
  const Bytes input = mixed(2 * kChunkLength + 5);
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    StreamCompressOptions options;
    options.level = 1;
    options.chunk_length = kChunkLength;
    options.threads = threads;
    StreamSink lent_stream(input.size() / 2), copied_stream(input.size() / 2);
    MemorySource lent(input);
    const std::size_t lending = peak_of([&] { ASSERT_TRUE(compress_stream(lent, lent_stream, options)); });
    MemorySource memory(input);
    CopiedSource copied(memory);
    const std::size_t copying = peak_of([&] { ASSERT_TRUE(compress_stream(copied, copied_stream, options)); });
    EXPECT_TRUE(lent_stream.bytes == copied_stream.bytes);
    EXPECT_LE(lending + kChunkLength, copying);
  }
}

TEST(MemoryBound, ForgedClaimsCostOnlyTheBytesPresent) {
  // A header claiming the largest frame, sealed with its CRC, followed by 100 bytes; and
  // one claiming more than any frame, refused before anything is allocated for it.
  const auto forge = [](std::uint32_t chunk_length) {
    FrameHeader claim;
    claim.chunk_length = chunk_length;
    claim.frame_length = static_cast<std::uint32_t>(kMaxFrameLength);
    claim.last = true;
    const auto header = write_frame_header(claim);
    Bytes s(kFrameHeaderSize + 100, 0);
    std::copy(header.begin(), header.end(), s.begin());
    return s;
  };
  const Bytes forged = forge(kChunkLength), beyond = forge(0xFFFFFFFF);
  for (const Bytes* s : {&forged, &beyond}) {
    MemorySource in(*s);
    DiscardSink out;
    StreamDecompressOptions decode;
    decode.threads = 1;
    Status status;
    const std::size_t used = peak_of([&] { status = decompress_stream(in, out, decode); });
    EXPECT_FALSE(status.ok());
    EXPECT_LE(used, 2 * 1024 * 1024) << status.message();
  }
}

}  // namespace
}  // namespace zarvin::test
