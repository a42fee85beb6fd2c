// The 10 MiB inputs the kernel benchmarks time on, built once per process.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace zarvin::bench {

using Bytes = std::vector<std::uint8_t>;
inline constexpr std::size_t kSize = 10u << 20;

// rand() % 256 after srand(42).
inline const Bytes& random_data() {
  static const Bytes data = [] {
    Bytes d(kSize);
    srand(42);
    for (auto& b : d) b = static_cast<std::uint8_t>(rand() % 256);
    return d;
  }();
  return data;
}

// Runs of 1..400 bytes of random values, some of them the run-length marker 0xFF.
inline const Bytes& run_data() {
  static const Bytes data = [] {
    Bytes d;
    d.reserve(kSize);
    srand(7);
    while (d.size() < kSize) {
      const std::size_t run = std::min<std::size_t>(1 + rand() % 400, kSize - d.size());
      d.insert(d.end(), run, static_cast<std::uint8_t>(rand() % 8 == 0 ? 0xFF : rand() % 256));
    }
    return d;
  }();
  return data;
}

// Argument 0 of a benchmark: the runs; 1: the random bytes.
inline const Bytes& input(int kind) { return kind == 0 ? run_data() : random_data(); }

inline void set_rate(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

}  // namespace zarvin::bench
