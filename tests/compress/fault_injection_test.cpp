// The compressor and its decoder when zlib or the heap fails: no container that does not
// decode, no refusal without its reason, and a growing inflate that stops where zlib stops.
//
// This binary interposes zlib's deflateInit2_, deflate, inflateInit2_ and inflate and the
// two allocation functions the library uses (the nothrow array new of its scratch buffers
// and the plain new of its vectors). Each forwards to the real function (found with
// dlsym(RTLD_NEXT, ...), so the sanitizer builds keep their own allocator) unless a test
// has armed a failure on this thread.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "compress/analysis.h"
#include "compress/container.h"
#include "compress/internal/container_header.h"
#include "compress/deflate_wrappers.h"
#include "compress/selection.h"

namespace {

// What to break on this thread. A countdown of n lets n - 1 calls through and fails the
// n-th and every later one; 0 fails nothing.
struct Faults {
  int deflate_init = 0;
  int deflate_call = 0;
  int inflate_init = 0;
  int scratch_new = 0;          // nothrow new[] (allocate_scratch)
  // Plain new of new_min..new_max bytes throws; new_max 0: never. (The array forms reach
  // it too, so a range keeps the scratch buffers out of a test of another allocation.)
  std::size_t new_min = 0, new_max = 0;
  // inflate calls seen, and calls made after inflate had already stopped the stream
  // (returned anything but Z_OK, or Z_OK with output room left: its input is used up).
  int inflate_calls = 0;
  int calls_after_stop = 0;
  int calls_without_room = 0;  // no output space: such a call cannot make progress
  bool stopped = false;
};
thread_local Faults faults;

// Arms `f` for one scope on this thread.
struct Armed {
  explicit Armed(const Faults& f) { faults = f; }
  ~Armed() { faults = Faults{}; }
};

bool fires(int& countdown) {
  if (countdown == 0) return false;
  if (countdown > 1) {
    --countdown;
    return false;
  }
  return true;
}

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int deflateInit2_(z_streamp strm, int level, int method, int window_bits, int mem_level, int strategy,
                  const char* version, int stream_size) {
  static const auto next = real<int (*)(z_streamp, int, int, int, int, int, const char*, int)>("deflateInit2_");
  if (fires(faults.deflate_init)) return Z_MEM_ERROR;
  return next(strm, level, method, window_bits, mem_level, strategy, version, stream_size);
}

int deflate(z_streamp strm, int flush) {
  static const auto next = real<int (*)(z_streamp, int)>("deflate");
  if (fires(faults.deflate_call)) return Z_STREAM_ERROR;
  return next(strm, flush);
}

int inflateInit2_(z_streamp strm, int window_bits, const char* version, int stream_size) {
  static const auto next = real<int (*)(z_streamp, int, const char*, int)>("inflateInit2_");
  if (fires(faults.inflate_init)) return Z_MEM_ERROR;
  faults.stopped = false;
  return next(strm, window_bits, version, stream_size);
}

int inflate(z_streamp strm, int flush) {
  static const auto next = real<int (*)(z_streamp, int)>("inflate");
  ++faults.inflate_calls;
  if (faults.stopped) ++faults.calls_after_stop;
  if (strm->avail_out == 0) ++faults.calls_without_room;
  // A loop that never stops would hang the run: end the test here instead.
  if (faults.calls_after_stop > 100) {
    std::fputs("inflate called 100 times after its stream stopped: a loop that does not end\n", stderr);
    std::abort();
  }
  const int rc = next(strm, flush);
  if (rc != Z_OK || strm->avail_out != 0) faults.stopped = true;
  return rc;
}

}  // extern "C"

void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  if (fires(faults.scratch_new)) return nullptr;
  try {
    return ::operator new[](n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* operator new(std::size_t n) {
  static const auto next = real<void* (*)(std::size_t)>("_Znwm");
  if (faults.new_max != 0 && n >= faults.new_min && n <= faults.new_max) throw std::bad_alloc();
  return next(n);
}

namespace zarvin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One input per chain of the default variant, and the strategy it selects.
struct Input {
  const char* name;
  Bytes data;
  CompressionStrategy strategy;
};

std::vector<Input> inputs() {
  Bytes noise(4000), ramp(4000), text(4000), runs(4000);
  srand(3);
  for (std::size_t i = 0; i < noise.size(); ++i) {
    noise[i] = static_cast<std::uint8_t>(rand());
    ramp[i] = static_cast<std::uint8_t>(i / 8 % 64);
    text[i] = static_cast<std::uint8_t>('a' + rand() % 20);
    runs[i] = static_cast<std::uint8_t>(i / 100 % 2 ? 0 : rand() % 4);
  }
  return {{"noise", noise, NONACTION},
          {"ramp", ramp, FLOWING_RIVER},
          {"runs", runs, REPEATED_WAVES},
          {"text", text, GENTLE_STREAM}};
}

Bytes decoded(const Bytes& container) {
  const auto back = zarvin_decompress(container);
  EXPECT_TRUE(back) << "the container does not decode";
  return back.value_or(Bytes{1, 2, 3});
}

// Regression: a deflate stream that zlib could not start gave 0 bytes, kept as an empty
// payload; the container claimed the input and did not decode. Now such a chain is stored.
TEST(FaultInjection, DeflateThatDidNotFinishIsStored) {
  Bytes text(100000);
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>('a' + (i * 7 + i / 13) % 23);
  ASSERT_EQ(select_strategy(analyze_data(text, PLUCK, Variant::kDefault), Variant::kDefault), GENTLE_STREAM);
  struct Case {
    const char* name;
    Faults fault;
  };
  Faults init, call;
  init.deflate_init = 1;
  call.deflate_call = 1;
  for (const Case& c : {Case{"deflateInit2 fails", init}, Case{"deflate fails", call}}) {
    for (Variant v : {Variant::kDefault, Variant::kBaseline}) {
      SCOPED_TRACE(c.name);
      std::optional<Bytes> container;
      {
        Armed armed(c.fault);
        container = zarvin_compress(text, PLUCK, v);
      }
      ASSERT_TRUE(container);
      const auto h = read_header(*container);
      ASSERT_TRUE(h);
      EXPECT_EQ(h->strategy, NONACTION);
      EXPECT_EQ(h->compressed_size, text.size());
      EXPECT_EQ(decoded(*container), text);
    }
  }
  // The balanced path (baseline variant, entropy between 5.6 and 7.5) has its own gzip stage.
  Bytes mid(20000);
  srand(8);
  for (auto& b : mid) b = static_cast<std::uint8_t>(rand() % 90);
  ASSERT_EQ(select_strategy(analyze_data(mid, PLUCK, Variant::kBaseline), Variant::kBaseline), BALANCED_PATH);
  Armed armed(init);
  const auto container = zarvin_compress(mid, PLUCK, Variant::kBaseline);
  ASSERT_TRUE(container);
  EXPECT_EQ(read_header(*container)->strategy, NONACTION);
  EXPECT_EQ(decoded(*container), mid);
}

TEST(FaultInjection, FailedAllocationsGiveNoContainer) {
  for (const Input& in : inputs()) {
    ASSERT_EQ(select_strategy(analyze_data(in.data, PLUCK, Variant::kDefault), Variant::kDefault), in.strategy)
        << in.name;
    // Each of the three scratch buffers, then the container itself.
    for (int nth = 1; nth <= 3; ++nth) {
      Faults f;
      f.scratch_new = nth;
      Armed armed(f);
      EXPECT_FALSE(zarvin_compress(in.data, PLUCK, Variant::kDefault)) << in.name << " scratch " << nth;
    }
    // Only the container: the scratch buffers are 2 x len bytes.
    Faults f;
    f.new_min = kZarvinHeaderSize;
    f.new_max = 2 * in.data.size() - 1;
    Armed armed(f);
    EXPECT_FALSE(zarvin_compress(in.data, PLUCK, Variant::kDefault)) << in.name << " container";
  }
}

TEST(FaultInjection, DecoderSaysOutOfMemory) {
  for (const Input& in : inputs()) {
    const auto container = zarvin_compress(in.data, PLUCK, Variant::kDefault);
    ASSERT_TRUE(container);
    {
      Faults f;
      f.new_min = in.data.size();  // the restored buffer cannot be had
      f.new_max = SIZE_MAX;
      Armed armed(f);
      const auto r = zarvin_decompress_capped(*container, in.data.size());
      ASSERT_FALSE(r) << in.name;
      EXPECT_EQ(r.status().code(), StatusCode::kOutOfMemory) << in.name;
    }
    const auto r = zarvin_decompress_capped(*container, in.data.size());
    ASSERT_TRUE(r) << in.name;
    EXPECT_EQ(*r, in.data);
  }
  // An inflate stream zlib cannot start is out of memory too, not a corrupt container.
  const auto gentle = zarvin_compress(inputs()[3].data, PLUCK, Variant::kDefault);
  ASSERT_TRUE(gentle);
  ASSERT_EQ(read_header(*gentle)->strategy, GENTLE_STREAM);
  Faults f;
  f.inflate_init = 1;
  Armed armed(f);
  const auto r = zarvin_decompress_capped(*gentle, kMaxInputSize);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.status().code(), StatusCode::kOutOfMemory);
  EXPECT_FALSE(gzip_decompress_growing(Bytes{0x1F, 0x8B}, 100).has_value());
}

// The growing inflate makes its calls until zlib stops the stream, and not one more: not
// after the end of the member, nor after an error, nor once the input is used up, nor
// with no room left at the cap.
TEST(FaultInjection, GrowingInflateStopsWhereZlibStops) {
  Bytes big(300000);
  srand(4);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i % 1000 < 900 ? 0 : rand());
  Bytes packed(2 * big.size());
  packed.resize(gzip_compress(big, packed));
  Bytes corrupt = packed;
  corrupt[corrupt.size() / 2] ^= 0x5A;
  const Bytes truncated(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 3));
  const Bytes no_trailer(packed.begin(), packed.end() - 8);
  // A member that ends exactly where the first buffer (64 KiB) does.
  const Bytes first_step(64 * 1024, 7);
  Bytes exact(first_step.size());
  exact.resize(gzip_compress(first_step, exact));
  struct Case {
    const char* name;
    const Bytes& in;
  };
  const Bytes abc = {'a', 'b', 'c'}, empty;
  for (const Case& c : {Case{"whole", packed}, Case{"corrupt", corrupt}, Case{"truncated", truncated},
                        Case{"no trailer", no_trailer}, Case{"not gzip", abc}, Case{"empty", empty},
                        Case{"ends with the first buffer", exact}}) {
    for (std::size_t cap : {std::size_t{0}, std::size_t{1}, std::size_t{70000}, big.size(), 2 * big.size()}) {
      SCOPED_TRACE(std::string(c.name) + " cap " + std::to_string(cap));
      Bytes single(cap);
      single.resize(gzip_decompress(c.in, single));
      Armed armed(Faults{});
      const auto grown = gzip_decompress_growing(c.in, cap);
      ASSERT_TRUE(grown);
      EXPECT_EQ(*grown, single);
      EXPECT_EQ(faults.inflate_calls > 0, cap > 0);
      EXPECT_EQ(faults.calls_after_stop, 0);
      EXPECT_EQ(faults.calls_without_room, 0);
    }
  }
}

}  // namespace
}  // namespace zarvin
