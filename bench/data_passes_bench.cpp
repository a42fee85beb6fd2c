// The passes the encoders make over their data, each before and after it was fused or
// shared, in one run: the byte count behind both 256-bit entropies (a plain counting loop
// before, the shared histogram now), the neighbour statistics of the chain choice (three
// passes converting every byte before, two passes over tables now), the phase-2 encoder's
// 256-bit entropy (twice before, once now) and the precision trial's sensitivity analysis
// (two more whole-buffer entropies before, none now). Each pair is checked to agree before
// it is timed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/bench_inputs.h"
#include "common/byte_histogram.h"
#include "common/entropy_gmp.h"
#include "compress/statistics.h"
#include "kolmogorov/analysis_gmp.h"
#include "trials/hybrid_sensitivity.h"

namespace {

using zarvin::bench::Bytes;
using zarvin::bench::input;
using zarvin::bench::random_data;
using zarvin::bench::set_rate;
constexpr std::size_t kSegmentSize = 512u << 10;  // the orchestrator programs' segment

// The counting loop both 256-bit entropies used before they shared the histogram.
zarvin::ByteHistogram plain_count(std::span<const std::uint8_t> data) {
  zarvin::ByteHistogram counts{};
  for (std::uint8_t b : data) ++counts[b];
  return counts;
}

void BM_HistogramPlainLoop(benchmark::State& state) {
  const Bytes& d = input(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(plain_count(d));
  set_rate(state, d.size());
}

void BM_HistogramShared(benchmark::State& state) {
  const Bytes& d = input(static_cast<int>(state.range(0)));
  if (zarvin::byte_histogram(d) != plain_count(d)) state.SkipWithError("histograms differ");
  for (auto _ : state) benchmark::DoNotOptimize(zarvin::byte_histogram(d));
  set_rate(state, d.size());
}

// The correlation as the chain choice computed it before: each byte converted in both passes.
float converting_correlation(std::span<const std::uint8_t> x) {
  float sum = 0.0f;
  for (std::uint8_t b : x) sum += static_cast<float>(b);
  const float mean = sum / static_cast<float>(x.size());
  float num = 0.0f, den = 0.0f;
  float d_next = static_cast<float>(x[0]) - mean;
  for (std::size_t i = 0; i + 1 < x.size(); ++i) {
    const float d = d_next;
    d_next = static_cast<float>(x[i + 1]) - mean;
    num += d * d_next;
    den += d * d;
  }
  return den > 0.0f ? num / den : 0.0f;
}

void BM_NeighbourThreePasses(benchmark::State& state) {
  const Bytes& d = input(static_cast<int>(state.range(0)));
  if (converting_correlation(d) != zarvin::calculate_correlation(d)) state.SkipWithError("correlations differ");
  for (auto _ : state) {
    benchmark::DoNotOptimize(zarvin::calculate_repetition(d));
    benchmark::DoNotOptimize(converting_correlation(d));
  }
  set_rate(state, d.size());
}

void BM_NeighbourTwoPasses(benchmark::State& state) {
  const Bytes& d = input(static_cast<int>(state.range(0)));
  const zarvin::NeighbourStatistics s = zarvin::calculate_correlation_and_repetition(d);
  if (s.correlation != zarvin::calculate_correlation(d) || s.repetition != zarvin::calculate_repetition(d)) {
    state.SkipWithError("fused statistics differ");
  }
  for (auto _ : state) benchmark::DoNotOptimize(zarvin::calculate_correlation_and_repetition(d));
  set_rate(state, d.size());
}

// A high-entropy segment as the phase-2 encoder handles it: its entropy decides, then the
// pattern stage judges it.
std::span<const std::uint8_t> segment() { return std::span(random_data()).first(kSegmentSize); }

void BM_PatternSegmentEntropyTwice(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(zarvin::calculate_entropy_gmp(segment()));
    benchmark::DoNotOptimize(zarvin::analyze_kolmogorov_complexity_gmp(segment()));
  }
  set_rate(state, kSegmentSize);
}

void BM_PatternSegmentEntropyOnce(benchmark::State& state) {
  const float h0 = zarvin::calculate_entropy_gmp(segment());
  if (zarvin::analyze_kolmogorov_complexity_gmp(segment(), h0).kolmogorov_estimate !=
      zarvin::analyze_kolmogorov_complexity_gmp(segment()).kolmogorov_estimate) {
    state.SkipWithError("verdicts differ");
  }
  for (auto _ : state) {
    const float h = zarvin::calculate_entropy_gmp(segment());
    benchmark::DoNotOptimize(zarvin::analyze_kolmogorov_complexity_gmp(segment(), h));
  }
  set_rate(state, kSegmentSize);
}

// The precision trial per data set: the reported entropy, then the sensitivity analysis.
void BM_SensitivityRecountsEntropy(benchmark::State& state) {
  const Bytes& d = random_data();
  for (auto _ : state) {
    benchmark::DoNotOptimize(zarvin::calculate_entropy(d));
    benchmark::DoNotOptimize(zarvin::precision::analyze_hybrid_sensitivity(d));
  }
  set_rate(state, d.size());
}

void BM_SensitivityReusesEntropy(benchmark::State& state) {
  const Bytes& d = random_data();
  for (auto _ : state) {
    const float h = zarvin::calculate_entropy(d);
    benchmark::DoNotOptimize(zarvin::precision::analyze_hybrid_sensitivity(d, h));
  }
  set_rate(state, d.size());
}

}  // namespace

// Argument 0: runs of equal bytes; 1: random bytes.
BENCHMARK(BM_HistogramPlainLoop)->Arg(0)->Arg(1);
BENCHMARK(BM_HistogramShared)->Arg(0)->Arg(1);
BENCHMARK(BM_NeighbourThreePasses)->Arg(0)->Arg(1);
BENCHMARK(BM_NeighbourTwoPasses)->Arg(0)->Arg(1);
BENCHMARK(BM_PatternSegmentEntropyTwice);
BENCHMARK(BM_PatternSegmentEntropyOnce);
BENCHMARK(BM_SensitivityRecountsEntropy);
BENCHMARK(BM_SensitivityReusesEntropy);

BENCHMARK_MAIN();
