// The stream engine on mixed data made on the fly: peak memory (RSS) of compressing and
// decompressing a 100 MiB and a 4 GiB stream, each in a child process of its own (the
// compressor pipes its stream to the decompressor, both discard what they produce), and
// throughput of both directions on one thread and on every core. The RSS runs report the
// engine's stated bounds (compress_memory_bound, decompress_memory_bound) beside the
// measurement.
//   stream_bench --benchmark_filter=PeakRss     memory only
//   stream_bench --benchmark_filter=Throughput  speed only
//   stream_bench --benchmark_filter=Crc32       the frames' CRC-32 against libdeflate's
//   stream_bench --decode-rate [-T N] [-L LEVEL] [-r RUNS] FILE...
//       per file: libzstd's own decoding of the stream's segments on one thread and on N,
//       the segment codec's, decompress_stream's at 1 and N threads and a kept
//       StreamDecompressor's at N (MB/s of original bytes); the engine's share of libzstd's
//       one-thread rate times the cores it can use (fresh and kept), the kept one's rate
//       against libzstd's on N threads, and libzstd's one-thread time over the kept
//       decode's processor time (every thread)
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libdeflate.h>

#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "common/thread_pool.h"
#include "engine/checksum.h"
#include "engine/codec/segment_codec.h"
#include "engine/fd_io.h"
#include "engine/frame_format.h"
#include "engine/stream.h"

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr int kAllCores = 0;

// Mixed data of a given length, made as it is read: 64 KiB stretches of text-like bytes,
// a smooth random walk, runs and noise, chosen by a fixed generator. Compresses to about
// half; the same bytes on every run.
class MixedSource final : public zarvin::ByteSource {
 public:
  explicit MixedSource(std::uint64_t length) : left_(length) {}
  zarvin::Result<std::size_t> read(std::span<std::uint8_t> out) override {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), left_));
    for (std::size_t i = 0; i < n; ++i) out[i] = next_byte();
    left_ -= n;
    return n;
  }

 private:
  static constexpr std::uint64_t kStretch = 64 * 1024;
  std::uint32_t random() noexcept {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  std::uint8_t next_byte() noexcept {
    if (at_ % kStretch == 0) kind_ = random() % 4;
    ++at_;
    switch (kind_) {
      case 0: return static_cast<std::uint8_t>(" etaoinshrdlu\n"[random() % 14]);
      case 1: return walk_ = static_cast<std::uint8_t>(walk_ + (random() % 5) - 2);
      case 2: return static_cast<std::uint8_t>((at_ >> 9) & 0xFF);
      default: return static_cast<std::uint8_t>(random());
    }
  }
  std::uint64_t left_;
  std::uint64_t at_ = 0;
  std::uint32_t state_ = 0x9E3779B9u;
  std::uint32_t kind_ = 0;
  std::uint8_t walk_ = 128;
};

class DiscardSink final : public zarvin::ByteSink {
 public:
  zarvin::Status write(std::span<const std::uint8_t> bytes) override {
    written += bytes.size();
    return {};
  }
  std::uint64_t written = 0;
};

unsigned threads_of(std::int64_t arg) {
  return arg == kAllCores ? zarvin::usable_cpu_count() : static_cast<unsigned>(arg);
}

// Level argument: the stream level (default: the codec's default).
zarvin::StreamCompressOptions compress_options(unsigned threads, std::int64_t level = zarvin::codec::kDefaultLevel) {
  zarvin::StreamCompressOptions o;
  o.level = static_cast<int>(level);
  o.threads = threads;
  return o;
}

// Peak RSS (MiB) of a child that ran `body`; exits 1 when the body failed.
template <typename Body>
pid_t start_child(Body body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body() ? 0 : 1);
  return pid;
}

double finish_child(pid_t pid, bool& ok) {
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

// Args: stream length in MiB, threads (0: all cores); the default level.
void BM_PeakRss(benchmark::State& state) {
  const std::uint64_t length = static_cast<std::uint64_t>(state.range(0)) * kMiB;
  const unsigned threads = threads_of(state.range(1));
  double compress_mib = 0, decompress_mib = 0;
  for (auto _ : state) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
      state.SkipWithError("pipe failed");
      return;
    }
    const pid_t writer = start_child([&] {
      close(pipe_fds[0]);
      MixedSource in(length);
      zarvin::FileDescriptorSink out(pipe_fds[1]);
      return zarvin::compress_stream(in, out, compress_options(threads)).ok();
    });
    const pid_t reader = start_child([&] {
      close(pipe_fds[1]);
      zarvin::FileDescriptorSource in(pipe_fds[0]);
      DiscardSink out;
      zarvin::StreamDecompressOptions o;
      o.threads = threads;
      return zarvin::decompress_stream(in, out, o).ok() && out.written == length;
    });
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    bool ok = true;
    compress_mib = finish_child(writer, ok);
    decompress_mib = finish_child(reader, ok);
    if (!ok) {
      state.SkipWithError("a child failed");
      return;
    }
  }
  state.counters["threads"] = threads;
  state.counters["compress_rss_MiB"] = compress_mib;
  state.counters["decompress_rss_MiB"] = decompress_mib;
  state.counters["compress_bound_MiB"] =
      static_cast<double>(zarvin::compress_memory_bound(threads, zarvin::codec::kDefaultLevel)) / kMiB;
  state.counters["decompress_bound_MiB"] = static_cast<double>(zarvin::decompress_memory_bound(threads)) / kMiB;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

// Args: MiB, threads (0: all cores), level.
void BM_CompressThroughput(benchmark::State& state) {
  const std::uint64_t length = static_cast<std::uint64_t>(state.range(0)) * kMiB;
  const unsigned threads = threads_of(state.range(1));
  std::uint64_t stored = 0;
  for (auto _ : state) {
    MixedSource in(length);
    DiscardSink out;
    if (!zarvin::compress_stream(in, out, compress_options(threads, state.range(2)))) {
      state.SkipWithError("compress failed");
      return;
    }
    stored = out.written;
  }
  state.counters["threads"] = threads;
  state.counters["ratio"] = static_cast<double>(stored) / static_cast<double>(length);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

void BM_DecompressThroughput(benchmark::State& state) {
  const std::uint64_t length = static_cast<std::uint64_t>(state.range(0)) * kMiB;
  const unsigned threads = threads_of(state.range(1));
  MixedSource source(length);
  zarvin::MemorySink stream;
  if (!zarvin::compress_stream(source, stream, compress_options(zarvin::usable_cpu_count(), state.range(2)))) {
    state.SkipWithError("compress failed");
    return;
  }
  for (auto _ : state) {
    zarvin::MemorySource in(stream.bytes());
    DiscardSink out;
    zarvin::StreamDecompressOptions o;
    o.threads = threads;
    if (!zarvin::decompress_stream(in, out, o) || out.written != length) {
      state.SkipWithError("decompress failed");
      return;
    }
  }
  state.counters["threads"] = threads;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

// The frames' CRC-32 over 8 MiB (a segment), the engine's (arg 0) against libdeflate's
// (arg 1), which it used before: every decoded byte is summed once.
void BM_Crc32(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes(8 * kMiB, 0x5A);
  for (auto _ : state) {
    const std::uint32_t crc = state.range(0) == 0
                                  ? zarvin::chunk_crc32(bytes)
                                  : static_cast<std::uint32_t>(libdeflate_crc32(0, bytes.data(), bytes.size()));
    benchmark::DoNotOptimize(crc);
  }
  state.SetLabel(state.range(0) == 0 ? "engine" : "libdeflate");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

}  // namespace

// ---- --decode-rate: the engine's decoding against its coder's own rate.
namespace decode_rate {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<std::uint8_t> read_file(const char* path) {
  std::vector<std::uint8_t> bytes;
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return bytes;
  std::uint8_t buffer[1 << 16];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

// One segment of a stream: its payload, recipe and original length.
struct Segment {
  std::span<const std::uint8_t> payload;
  zarvin::codec::SegmentRecipe recipe;
  std::size_t length = 0;
};

// Every segment of a version 2 stream, from its listing.
std::vector<Segment> segments_of(std::span<const std::uint8_t> stream) {
  std::vector<Segment> out;
  zarvin::MemorySource in(stream);
  std::size_t frame_at = 0;
  const zarvin::Status s = zarvin::list_stream(in, [&](const zarvin::FrameInfo& f) {
    std::size_t at = frame_at + zarvin::kFrameHeaderSize + zarvin::kDescriptorSize * f.segments.size() +
                     zarvin::kDescriptorCrcSize;
    for (const zarvin::SegmentInfo& segment : f.segments) {
      out.push_back({stream.subspan(at, segment.stored_length), segment.recipe, segment.original_length});
      at += segment.stored_length;
    }
    frame_at += f.stored_size;
    return zarvin::Status();
  });
  if (!s) out.clear();
  return out;
}

// The processor time of this process (every thread, user and system), in seconds.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

// The fastest wall time and the least processor time seen for one body, in seconds.
struct Timing {
  double wall = 1e30;
  double cpu = 1e30;
  bool failed = false;
  // Times one run of `body`.
  template <typename Body>
  void run(Body& body) {
    const double cpu_start = cpu_seconds();
    const Clock::time_point start = Clock::now();
    if (!body()) failed = true;
    wall = std::min(wall, seconds_since(start));
    cpu = std::min(cpu, cpu_seconds() - cpu_start);
  }
};

// For each file: compressed in memory at `level`, then decoded (1) by libzstd alone, each
// zstd payload into its segment's room, on one thread and on `threads` (warm rooms);
// (2) by the segment codec (transform and all), one thread; (3) by decompress_stream at 1
// and at `threads` threads (CRCs, places, the pool), and by one StreamDecompressor kept
// over the runs, into a sink that discards; each way once per round, the fastest of `runs`
// rounds kept. The engine's share is its rate on N threads over libzstd's one-thread rate
// times the cores it can use (N, or the segments if fewer).
int run(const std::vector<const char*>& files, int level, unsigned threads, int runs) {
  std::printf("%-18s %6s %4s %8s %8s %8s %8s %8s %8s %6s %6s %6s %6s\n", "file", "MiB", "segs", "zstd", "zstd xN",
              "codec", "T1", "TN", "TN kept", "share", "kept", "of xN", "cpu");
  for (const char* path : files) {
    const std::vector<std::uint8_t> input = read_file(path);
    if (input.empty()) {
      std::fprintf(stderr, "stream_bench: %s: cannot read it, or empty\n", path);
      return 1;
    }
    zarvin::MemorySource source(input);
    zarvin::MemorySink stream;
    if (!zarvin::compress_stream(source, stream, compress_options(threads, level))) return 1;
    const std::vector<Segment> segments = segments_of(stream.bytes());
    // Room for the largest segment, and for the largest zstd content (a transform's output
    // may be a little longer than its segment).
    std::size_t largest = 0;
    for (const Segment& s : segments) {
      largest = std::max(largest, s.length);
      if (s.recipe.coder != zarvin::codec::Coder::kZstd) continue;
      const unsigned long long content = ZSTD_getFrameContentSize(s.payload.data(), s.payload.size());
      if (content != ZSTD_CONTENTSIZE_ERROR && content != ZSTD_CONTENTSIZE_UNKNOWN) {
        largest = std::max<std::size_t>(largest, content);
      }
    }
    std::vector<std::uint8_t> room(largest);
    std::vector<std::vector<std::uint8_t>> rooms(segments.size(), std::vector<std::uint8_t>(largest));
    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> dctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
    auto zstd_one = [&] {
      for (const Segment& s : segments) {
        if (s.recipe.coder != zarvin::codec::Coder::kZstd) {
          std::memcpy(room.data(), s.payload.data(), std::min(s.payload.size(), room.size()));
          continue;
        }
        if (ZSTD_isError(ZSTD_decompressDCtx(dctx.get(), room.data(), room.size(), s.payload.data(), s.payload.size()))) {
          return false;
        }
      }
      return true;
    };
    // libzstd alone on `threads` threads, each with its own context and warm room: what
    // the machine gives that decoder when every core works at once.
    auto zstd_many = [&] {
      std::atomic<std::size_t> next{0};
      std::atomic<bool> ok{true};
      std::vector<std::thread> workers;
      for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
          std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> d(ZSTD_createDCtx(), ZSTD_freeDCtx);
          for (std::size_t i; (i = next.fetch_add(1)) < segments.size();) {
            const Segment& s = segments[i];
            std::vector<std::uint8_t>& r = rooms[i % rooms.size()];
            if (s.recipe.coder != zarvin::codec::Coder::kZstd) {
              std::memcpy(r.data(), s.payload.data(), std::min(s.payload.size(), r.size()));
            } else if (ZSTD_isError(ZSTD_decompressDCtx(d.get(), r.data(), r.size(), s.payload.data(), s.payload.size()))) {
              ok = false;
            }
          }
        });
      }
      for (std::thread& w : workers) w.join();
      return ok.load();
    };
    zarvin::codec::SegmentDecoder decoder;
    auto codec_one = [&] {
      for (const Segment& s : segments) {
        if (!decoder.decode(s.recipe, s.payload, std::span(room).first(s.length))) return false;
      }
      return true;
    };
    // A fresh decode per run (decompress_stream), or one decompressor kept over the runs.
    zarvin::StreamDecompressor kept;
    const auto engine = [&](unsigned t, zarvin::StreamDecompressor* keep) {
      return [&, t, keep] {
        zarvin::MemorySource in(stream.bytes());
        DiscardSink out;
        zarvin::StreamDecompressOptions o;
        o.threads = t;
        const zarvin::Status s = keep != nullptr ? keep->decompress(in, out, o) : zarvin::decompress_stream(in, out, o);
        return s.ok() && out.written == input.size();
      };
    };
    auto engine_one = engine(1, nullptr);
    auto engine_many = engine(threads, nullptr);
    auto engine_kept = engine(threads, &kept);
    // Every way once per round, so that a change in the machine's load falls on all of them.
    Timing zstd_t, zstd_n_t, codec_t, t1_t, tn_t, tk_t;
    for (int r = 0; r < runs; ++r) {
      zstd_t.run(zstd_one);
      zstd_n_t.run(zstd_many);
      codec_t.run(codec_one);
      t1_t.run(engine_one);
      tn_t.run(engine_many);
      tk_t.run(engine_kept);
    }
    const double zstd_s = zstd_t.wall, zstd_n_s = zstd_n_t.wall, codec_s = codec_t.wall, t1 = t1_t.wall,
                 tn = tn_t.wall, tk = tk_t.wall, kept_cpu = tk_t.cpu;
    const bool failed = zstd_t.failed || zstd_n_t.failed || codec_t.failed || t1_t.failed || tn_t.failed || tk_t.failed;
    if (failed) {
      std::fprintf(stderr, "stream_bench: %s: a decode failed\n", path);
      return 1;
    }
    const double mb = static_cast<double>(input.size()) / 1e6;
    const double cores = static_cast<double>(std::min<std::size_t>(threads, segments.size()));
    const char* name = std::strrchr(path, '/') ? std::strrchr(path, '/') + 1 : path;
    const auto share = [&](double s) { return 100.0 * (mb / s) / (mb / zstd_s * cores); };
    std::printf("%-18s %6.1f %4zu %8.0f %8.0f %8.0f %8.0f %8.0f %8.0f %5.0f%% %5.0f%% %5.0f%% %5.0f%%\n", name,
                static_cast<double>(input.size()) / kMiB, segments.size(), mb / zstd_s, mb / zstd_n_s, mb / codec_s,
                mb / t1, mb / tn, mb / tk, share(tn), share(tk), 100.0 * zstd_n_s / tk, 100.0 * zstd_s / kept_cpu);
  }
  return 0;
}

}  // namespace decode_rate

// Memory first, while this process is still small (the children start as its copies).
BENCHMARK(BM_PeakRss)->Args({100, kAllCores})->Args({1024, kAllCores})->Args({4096, kAllCores})->Args({100, 1})
    ->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
// Args: MiB, threads (0: all cores), level.
BENCHMARK(BM_CompressThroughput)->ArgsProduct({{100}, {1, kAllCores}, {1, 3, 9}})
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecompressThroughput)->ArgsProduct({{100}, {1, kAllCores}, {1, 3, 9}})
    ->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Crc32)->Arg(0)->Arg(1);
// A longer stream, where every frame finds its buffers handed back by an earlier one.
BENCHMARK(BM_DecompressThroughput)->Args({1024, kAllCores, 3})
    ->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompressThroughput)->Args({1024, kAllCores, 3})
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// `stream_bench --decode-rate [-T N] [-L LEVEL] [-r RUNS] FILE...` runs decode_rate::run;
// any other arguments go to Google Benchmark.
int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--decode-rate") == 0) {
    unsigned threads = zarvin::usable_cpu_count();
    int level = zarvin::codec::kDefaultLevel;
    int runs = 3;
    std::vector<const char*> files;
    for (int i = 2; i < argc; ++i) {
      const std::string_view a = argv[i];
      if ((a == "-T" || a == "-L" || a == "-r") && i + 1 < argc) {
        const int v = std::atoi(argv[++i]);
        if (a == "-T") threads = v > 0 ? static_cast<unsigned>(v) : zarvin::usable_cpu_count();
        if (a == "-L") level = v;
        if (a == "-r") runs = std::max(1, v);
      } else {
        files.push_back(argv[i]);
      }
    }
    if (files.empty()) {
      std::fprintf(stderr, "usage: stream_bench --decode-rate [-T N] [-L LEVEL] [-r RUNS] FILE...\n");
      return 2;
    }
    return decode_rate::run(files, level, threads, runs);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
