// The library's paths against the stream engine's on 100 MiB of mixed data in memory, on
// one thread and on every core: compressing through compress_stream, zarvin_compress and a
// push context fed 1 MiB pieces; decoding through decompress_stream, zarvin_decompress and
// a push context fed 4 KiB and 1 MiB pieces (and pulled in pieces of the same size), and
// frame by frame through zarvin_decode_frame; the push rows also through one context kept
// over every run (the PushReused rows). Every path's output is checked once against the
// engine's before it is timed.
//   library_bench --benchmark_filter=Compress
//   taskset -c 0-14 library_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//     (paths interleaved, so that a shared machine's load falls on all of them alike)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <zarvin/zarvin.h>

#include "common/thread_pool.h"
#include "engine/stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kLength = 100u << 20;
constexpr std::size_t kKiB = 1024;

// 64 KiB stretches of text-like bytes, a random walk, a counter and noise; the same bytes
// on every run.
const Bytes& input() {
  static const Bytes data = [] {
    Bytes d(kLength);
    std::uint32_t x = 0x9E3779B9u, kind = 0;
    std::uint8_t walk = 128;
    for (std::size_t i = 0; i < d.size(); ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      if (i % (64 * kKiB) == 0) kind = x % 4;
      switch (kind) {
        case 0: d[i] = static_cast<std::uint8_t>(" etaoinshrdlu\n"[x % 14]); break;
        case 1: d[i] = walk = static_cast<std::uint8_t>(walk + (x % 5) - 2); break;
        case 2: d[i] = static_cast<std::uint8_t>(i >> 9); break;
        default: d[i] = static_cast<std::uint8_t>(x); break;
      }
    }
    return d;
  }();
  return data;
}

unsigned threads_of(const benchmark::State& state) {
  return state.range(0) == 0 ? zarvin::usable_cpu_count() : static_cast<unsigned>(state.range(0));
}

zarvin_options options_for(unsigned threads) {
  zarvin_options o = ZARVIN_OPTIONS_INIT;
  o.threads = threads;
  return o;
}

Bytes engine_compress(const Bytes& in, unsigned threads) {
  zarvin::MemorySource source(in);
  zarvin::MemorySink sink;
  zarvin::StreamCompressOptions options;
  options.level = ZARVIN_DEFAULT_LEVEL;
  options.threads = threads;
  if (!zarvin::compress_stream(source, sink, options)) return {};
  return std::move(sink.bytes());
}

const Bytes& stream() {
  static const Bytes s = engine_compress(input(), zarvin::usable_cpu_count());
  return s;
}

// Pushes `in` through a context in pieces of `piece` bytes, pulling into `out` (whose size
// bounds the output) in pieces of `piece` bytes; the length written, or 0 on a failure.
template <typename Context, typename Push, typename Pull, typename End>
std::size_t push_through(Context* c, Push push, Pull pull, End end, const Bytes& in, Bytes& out, std::size_t piece) {
  std::size_t written = 0;
  const auto drain = [&] {
    for (std::size_t got = 1; got > 0;) {
      const std::size_t n = std::min(piece, out.size() - written);
      if (pull(c, out.data() + written, n, &got, nullptr) != ZARVIN_OK) return false;
      written += got;
      if (n == 0) return got == 0;
    }
    return true;
  };
  for (std::size_t at = 0; at < in.size();) {
    std::size_t taken = 0;
    if (push(c, in.data() + at, std::min(piece, in.size() - at), &taken, nullptr) != ZARVIN_OK || !drain()) return 0;
    at += taken;
  }
  if (end(c, nullptr) != ZARVIN_OK || !drain()) return 0;
  return written;
}

std::size_t push_compress(const Bytes& in, Bytes& out, std::size_t piece, unsigned threads) {
  const zarvin_options o = options_for(threads);
  zarvin_compressor* c = zarvin_compressor_create(&o, nullptr);
  const std::size_t n = push_through(c, zarvin_compressor_push, zarvin_compressor_pull, zarvin_compressor_end, in, out,
                                     piece);
  zarvin_compressor_free(c);
  return n;
}

std::size_t push_decompress(const Bytes& in, Bytes& out, std::size_t piece, unsigned threads) {
  const zarvin_options o = options_for(threads);
  zarvin_decompressor* d = zarvin_decompressor_create(&o, nullptr);
  const std::size_t n = push_through(d, zarvin_decompressor_push, zarvin_decompressor_pull, zarvin_decompressor_end, in,
                                     out, piece);
  zarvin_decompressor_free(d);
  return n;
}

void BM_CompressStream(benchmark::State& state) {
  (void)input();  // made before the clock runs
  const unsigned threads = threads_of(state);
  zarvin::StreamCompressOptions options;
  options.level = ZARVIN_DEFAULT_LEVEL;
  options.threads = threads;
  Bytes kept;
  for (auto _ : state) {
    zarvin::MemorySource source(input());
    zarvin::MemorySink sink(std::move(kept));
    if (!zarvin::compress_stream(source, sink, options)) return state.SkipWithError("compress_stream failed");
    kept = std::move(sink.bytes());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLength));
}

void BM_CompressBuffer(benchmark::State& state) {
  const zarvin_options o = options_for(threads_of(state));
  Bytes out(zarvin_compress_bound(kLength));
  std::size_t size = 0;
  if (zarvin_compress(input().data(), kLength, out.data(), out.size(), &size, &o, nullptr) != ZARVIN_OK ||
      !std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size), stream().begin(), stream().end())) {
    return state.SkipWithError("zarvin_compress differs");
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(zarvin_compress(input().data(), kLength, out.data(), out.size(), &size, &o, nullptr));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLength));
}

void BM_CompressPush(benchmark::State& state) {
  const unsigned threads = threads_of(state);
  const std::size_t piece = static_cast<std::size_t>(state.range(1)) * kKiB;
  Bytes out(zarvin_compress_bound(kLength));
  const std::size_t n = push_compress(input(), out, piece, threads);
  if (n != stream().size() || !std::equal(stream().begin(), stream().end(), out.begin())) {
    return state.SkipWithError("push compression differs");
  }
  for (auto _ : state) benchmark::DoNotOptimize(push_compress(input(), out, piece, threads));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLength));
}

void BM_DecompressStream(benchmark::State& state) {
  (void)stream();
  zarvin::StreamDecompressOptions options;
  options.threads = threads_of(state);
  Bytes kept;
  for (auto _ : state) {
    zarvin::MemorySource source(stream());
    zarvin::MemorySink sink(std::move(kept));
    if (!zarvin::decompress_stream(source, sink, options)) return state.SkipWithError("decompress_stream failed");
    kept = std::move(sink.bytes());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLength));
}

void BM_DecompressBuffer(benchmark::State& state) {
  const zarvin_options o = options_for(threads_of(state));
  Bytes out(kLength);
  std::size_t size = 0;
  if (zarvin_decompress(stream().data(), stream().size(), out.data(), out.size(), &size, &o, nullptr) != ZARVIN_OK ||
      out != input()) {
    return state.SkipWithError("zarvin_decompress differs");
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(zarvin_decompress(stream().data(), stream().size(), out.data(), out.size(), &size, &o, nullptr));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLength));
}

void BM_DecompressPush(benchmark::State& state) {
  const unsigned threads = threads_of(state);
  const std::size_t piece = static_cast<std::size_t>(state.range(1)) * kKiB;
  Bytes out(kLength);
  if (push_decompress(stream(), out, piece, threads) != kLength || out != input()) {
    return state.SkipWithError("push decoding differs");
  }
  for (auto _ : state) benchmark::DoNotOptimize(push_decompress(stream(), out, piece, threads));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLength));
}

// The push rows through one context kept over every run, as a program that handles stream
// after stream would keep it: its threads and buffers are reused (a new context per run
// takes fresh pages for its chunks and frames each time).
void BM_CompressPushReused(benchmark::State& state) {
  const zarvin_options o = options_for(threads_of(state));
  const std::size_t piece = static_cast<std::size_t>(state.range(1)) * kKiB;
  zarvin_compressor* c = zarvin_compressor_create(&o, nullptr);
  Bytes out(zarvin_compress_bound(kLength));
  const auto run = [&] {
    return push_through(c, zarvin_compressor_push, zarvin_compressor_pull, zarvin_compressor_end, input(), out, piece);
  };
  if (run() != stream().size() || !std::equal(stream().begin(), stream().end(), out.begin())) {
    zarvin_compressor_free(c);
    return state.SkipWithError("push compression differs");
  }
  for (auto _ : state) benchmark::DoNotOptimize(run());
  zarvin_compressor_free(c);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLength));
}

void BM_DecompressPushReused(benchmark::State& state) {
  const zarvin_options o = options_for(threads_of(state));
  const std::size_t piece = static_cast<std::size_t>(state.range(1)) * kKiB;
  zarvin_decompressor* d = zarvin_decompressor_create(&o, nullptr);
  Bytes out(kLength);
  const auto run = [&] {
    return push_through(d, zarvin_decompressor_push, zarvin_decompressor_pull, zarvin_decompressor_end, stream(), out,
                        piece);
  };
  if (run() != kLength || out != input()) {
    zarvin_decompressor_free(d);
    return state.SkipWithError("push decoding differs");
  }
  for (auto _ : state) benchmark::DoNotOptimize(run());
  zarvin_decompressor_free(d);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLength));
}

// The stream's frames decoded one call each at their places (zarvin_decode_frame, one
// thread), against zarvin_decompress on one thread.
std::size_t decode_frames(const Bytes& in, Bytes& out) {
  std::size_t written = 0;
  for (std::size_t at = 0; at < in.size();) {
    zarvin_frame_info info;
    std::size_t size = 0;
    if (zarvin_peek_frame(in.data() + at, in.size() - at, 0, &info, nullptr) != ZARVIN_OK ||
        zarvin_decode_frame(in.data() + at, info.frame_size, &info.position, out.data() + written,
                            out.size() - written, &size, nullptr) != ZARVIN_OK) {
      return 0;
    }
    at += info.frame_size;
    written += size;
  }
  return written;
}

void BM_DecodeFrames(benchmark::State& state) {
  Bytes out(kLength);
  if (decode_frames(stream(), out) != kLength || out != input()) return state.SkipWithError("frame decoding differs");
  for (auto _ : state) benchmark::DoNotOptimize(decode_frames(stream(), out));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLength));
}

// Threads: 1, and 0 for every usable core.
BENCHMARK(BM_CompressStream)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompressBuffer)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompressPush)->Args({1, 1024})->Args({0, 1024})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecompressStream)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecompressBuffer)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecompressPush)
    ->Args({1, 4})
    ->Args({1, 1024})
    ->Args({0, 4})
    ->Args({0, 1024})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CompressPushReused)->Args({1, 1024})->Args({0, 1024})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecompressPushReused)
    ->Args({1, 4})
    ->Args({0, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DecodeFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
