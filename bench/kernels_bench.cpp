// Throughput of the shared kernels on 10 MiB, beside a single-thread memcpy of the same
// size. Every coder is checked for a correct round trip before it is timed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "bench/bench_inputs.h"
#include "compress/delta.h"
#include "compress/rle_format.h"
#include "compress/rle_library.h"
#include "compress/rle_stream.h"
#include "compress/statistics.h"

namespace {

using zarvin::bench::Bytes;
using zarvin::bench::input;
using zarvin::bench::kSize;
using zarvin::bench::random_data;
using zarvin::bench::set_rate;

// Gives the copying speed that the kernels' rates are read against. Both buffers are ready before
// the loop, so only the copy is timed.
void BM_Memcpy(benchmark::State& state) {
  const Bytes& src = random_data();
  Bytes dst(kSize);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kSize);
    benchmark::DoNotOptimize(dst.data());
    // Makes the compiler assume that memory is read here. Since nothing else reads dst, the copies
    // could otherwise be dropped or merged across iterations.
    benchmark::ClobberMemory();
  }
  set_rate(state, kSize);
}

// The kernel is a template argument, so its address is fixed at compile time, and one body serves
// every function of this exact signature. The benchmark's argument picks the input.
template <float (*Statistic)(std::span<const std::uint8_t>) noexcept>
void BM_Statistic(benchmark::State& state) {
  const Bytes& data = input(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Statistic(data));
  set_rate(state, kSize);
}

void BM_Checksum(benchmark::State& state) {
  const Bytes& data = random_data();
  for (auto _ : state) benchmark::DoNotOptimize(zarvin::calculate_checksum(data));
  set_rate(state, kSize);
}

void BM_DeltaEncode(benchmark::State& state) {
  const Bytes& data = random_data();
  Bytes out(kSize);
  for (auto _ : state) {
    zarvin::delta_encode(data, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  set_rate(state, kSize);
}

// The input is encoded once, outside the clock, and each iteration then decodes the same coded
// bytes into the same buffer.
void BM_DeltaDecode(benchmark::State& state) {
  const Bytes& data = random_data();
  Bytes coded(kSize), out(kSize);
  zarvin::delta_encode(data, coded);
  zarvin::delta_decode(coded, out);
  // No return is needed: once an error is set before the loop, the loop runs zero iterations.
  if (out != data) state.SkipWithError("delta round trip failed");
  for (auto _ : state) {
    zarvin::delta_decode(coded, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  set_rate(state, kSize);
}

using Coder = std::optional<std::size_t> (*)(std::span<const std::uint8_t>, std::span<std::uint8_t>) noexcept;

// Encoder throughput in input bytes per second.
template <Coder Encode, Coder Decode>
void BM_RleEncode(benchmark::State& state) {
  const Bytes& data = input(static_cast<int>(state.range(0)));
  Bytes coded(zarvin::rle_max_encoded_size(kSize)), back(kSize);
  const auto n = Encode(data, coded);
  // The order matters: !n is tested before *n is read. An empty result from Decode also compares
  // unequal to kSize, so a failed decode and a wrong length both end here.
  if (!n || Decode(std::span(coded).first(*n), back) != kSize || back != data) state.SkipWithError("RLE round trip failed");
  for (auto _ : state) benchmark::DoNotOptimize(Encode(data, coded));
  set_rate(state, kSize);
}

// Decoder throughput in output bytes per second.
template <Coder Encode, Coder Decode>
void BM_RleDecode(benchmark::State& state) {
  const Bytes& data = input(static_cast<int>(state.range(0)));
  Bytes coded(zarvin::rle_max_encoded_size(kSize)), back(kSize);
  const auto n = Encode(data, coded);
  // Unlike the encoder benchmark, this one must return at once, because the resize below reads *n.
  if (!n) {
    state.SkipWithError("RLE encode failed");
    return;
  }
  // Cuts the worst-case buffer to the bytes actually written, so that Decode is not handed the
  // unused tail as input.
  coded.resize(*n);
  if (Decode(coded, back) != kSize || back != data) state.SkipWithError("RLE round trip failed");
  for (auto _ : state) {
    benchmark::DoNotOptimize(Decode(coded, back));
    benchmark::ClobberMemory();
  }
  set_rate(state, kSize);
}

// Both coders use the same function names in different namespaces. Typing the constants as Coder
// makes a changed signature fail to compile here, and constexpr lets them be template arguments.
constexpr Coder kLibraryEncode = zarvin::library_rle::rle_encode;
constexpr Coder kLibraryDecode = zarvin::library_rle::rle_decode;
constexpr Coder kStreamEncode = zarvin::stream_rle::rle_encode;
constexpr Coder kStreamDecode = zarvin::stream_rle::rle_decode;

// Argument 0: run-heavy data; 1: random bytes.
BENCHMARK(BM_Memcpy);
// Each Arg registers a separate run and is appended to the name, giving BM_Entropy/0 and
// BM_Entropy/1.
BENCHMARK(BM_Statistic<zarvin::calculate_entropy>)->Name("BM_Entropy")->Arg(0)->Arg(1);
BENCHMARK(BM_Statistic<zarvin::calculate_correlation>)->Name("BM_Correlation")->Arg(1);
BENCHMARK(BM_Statistic<zarvin::calculate_repetition>)->Name("BM_Repetition")->Arg(0)->Arg(1);
BENCHMARK(BM_Checksum);
BENCHMARK(BM_DeltaEncode);
BENCHMARK(BM_DeltaDecode);
BENCHMARK(BM_RleEncode<kLibraryEncode, kLibraryDecode>)->Name("BM_LibraryRleEncode")->Arg(0)->Arg(1);
BENCHMARK(BM_RleDecode<kLibraryEncode, kLibraryDecode>)->Name("BM_LibraryRleDecode")->Arg(0)->Arg(1);
BENCHMARK(BM_RleEncode<kStreamEncode, kStreamDecode>)->Name("BM_StreamRleEncode")->Arg(0)->Arg(1);
BENCHMARK(BM_RleDecode<kStreamEncode, kStreamDecode>)->Name("BM_StreamRleDecode")->Arg(0)->Arg(1);

}  // namespace

// Supplies main, which runs the benchmarks registered above, so it must stand outside the unnamed
// namespace.
BENCHMARK_MAIN();
