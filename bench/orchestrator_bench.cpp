// Cost of the concurrent driver against its workers, and of the segment encoder's
// high-entropy branch against the gzip worker beside it, for each of the orchestrator
// programs' segment options (the benchmark's argument indexes kProgramSegmentOptions).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "compress/deflate_wrappers.h"
#include "datagen/test_data.h"
#include "orchestrator/driver.h"
#include "orchestrator/package.h"
#include "orchestrator/segment_codec.h"
#include "orchestrator/segment_options.h"

namespace {

constexpr std::size_t kInputSize = 0xA00000;
constexpr std::size_t kSegmentSize = 0x80000;

const std::vector<std::uint8_t>& test_data() {
  static const std::vector<std::uint8_t> data = [] {
    std::vector<std::uint8_t> d(kInputSize);
    srand(42);
    zarvin::generate_test_data(d);
    return d;
  }();
  return data;
}

const zarvin::SegmentCodecOptions& options_of(const benchmark::State& state) {
  const auto& named = zarvin::kProgramSegmentOptions[static_cast<std::size_t>(state.range(0))];
  return named.options;
}

// The whole driver on the programs' 10 MiB, after checking that the package restores it.
void BM_CompressConcurrent(benchmark::State& state) {
  const auto& input = test_data();
  const zarvin::SegmentCodecOptions& options = options_of(state);
  state.SetLabel(zarvin::kProgramSegmentOptions[static_cast<std::size_t>(state.range(0))].name);
  const auto check = zarvin::compress_concurrent(input, kSegmentSize, false, options);
  if (!check || zarvin::decompress_concurrent(*check, options) != input) {
    state.SkipWithError("round trip failed");
    return;
  }
  for (auto _ : state) {
    auto package = zarvin::compress_concurrent(input, kSegmentSize, false, options);
    benchmark::DoNotOptimize(package.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// Per segment the slower of its two workers, summed over the test data (manual time);
// `run` runs the two tasks of one segment.
template <typename RunPair>
void time_slower_worker_sum(benchmark::State& state, RunPair run) {
  const auto& input = test_data();
  const zarvin::SegmentCodecOptions& options = options_of(state);
  std::vector<std::uint8_t> zarvin_out(2 * kSegmentSize), gzip_out(2 * kSegmentSize);
  for (auto _ : state) {
    double total_ms = 0.0;
    for (std::size_t offset = 0; offset < input.size(); offset += kSegmentSize) {
      const std::size_t n = std::min(kSegmentSize, input.size() - offset);
      zarvin::SegmentTask z{input.data() + offset, n, zarvin_out.data(), 2 * n};
      zarvin::SegmentTask g{input.data() + offset, n, gzip_out.data(), 2 * n};
      run(z, g, options);
      total_ms += std::max(z.elapsed_ms, g.elapsed_ms);
    }
    state.SetIterationTime(total_ms / 1000.0);
  }
}

// The lower bound of the driver: the two workers run one after the other on this thread.
void BM_SlowerWorkerSum(benchmark::State& state) {
  time_slower_worker_sum(state, [](zarvin::SegmentTask& z, zarvin::SegmentTask& g,
                                   const zarvin::SegmentCodecOptions& options) {
    zarvin::zarvin_thread(z, options);
    zarvin::gzip_thread(g);
  });
}

// The same sum with the two workers of a segment on two threads side by side, as the driver
// runs them: the difference to BM_SlowerWorkerSum is what running side by side costs the
// workers, the difference to BM_CompressConcurrent what the driver adds.
void BM_SideBySideWorkerSum(benchmark::State& state) {
  time_slower_worker_sum(state, [](zarvin::SegmentTask& z, zarvin::SegmentTask& g,
                                   const zarvin::SegmentCodecOptions& options) {
    std::thread zt(zarvin::zarvin_thread, std::ref(z), std::cref(options));
    std::thread gt(zarvin::gzip_thread, std::ref(g));
    zt.join();
    gt.join();
  });
}

// One 512 KiB segment of the test data (second argument): 0 a staircase segment (entropy
// 8.0; with the pattern stage the linear detector fires and the record is verified and
// declined), 19 a random segment (entropy 7.9996; no structure, raw copy).
void BM_ZarvinSegment(benchmark::State& state) {
  const auto& input = test_data();
  const zarvin::SegmentCodecOptions& options = options_of(state);
  const std::span<const std::uint8_t> segment(input.data() + state.range(1) * kSegmentSize, kSegmentSize);
  std::vector<std::uint8_t> out(2 * kSegmentSize);
  for (auto _ : state) benchmark::DoNotOptimize(zarvin::zarvin_compress_segment(segment, out, options));
}

void BM_GzipSegment(benchmark::State& state) {
  const auto& input = test_data();
  const std::span<const std::uint8_t> segment(input.data() + state.range(0) * kSegmentSize, kSegmentSize);
  std::vector<std::uint8_t> out(2 * kSegmentSize);
  for (auto _ : state) benchmark::DoNotOptimize(zarvin::gzip_compress_internal(segment, out));
}

BENCHMARK(BM_CompressConcurrent)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SlowerWorkerSum)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SideBySideWorkerSum)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ZarvinSegment)->ArgsProduct({{0, 1, 2}, {0, 19}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GzipSegment)->Arg(0)->Arg(19)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
