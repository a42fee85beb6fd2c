// -b: the user's files compressed and restored in memory by Zarvin at the chosen level
// and by the two reference deflaters, every round trip checked.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/status.h"

namespace zarvin::tool {

struct BenchResult {
  std::string method;  // "zarvin", "zlib", "libdeflate"
  int level = 0;
  // The most threads the method may use: for Zarvin the count asked for (0: every usable
  // core); the engine takes fewer for an input of fewer segments.
  unsigned threads = 1;
  std::uint64_t compressed_size = 0;
  double compress_seconds = 0;    // median of the timed runs
  double decompress_seconds = 0;  // median of the timed runs
  bool verified = false;          // the restored bytes equal the input
};

struct BenchReport {
  std::string name;
  std::uint64_t size = 0;
  std::vector<BenchResult> results;
};

// Runs the three methods on `data`: Zarvin (libdeflate engine, `level`, `threads`; 0:
// every usable core), zlib -9 in gzip framing and libdeflate -9 in gzip framing, each
// compression and decompression timed as the median of up to five runs. A method whose
// round trip fails or differs is reported with verified = false. Fails only when a
// method cannot run at all (kOutOfMemory, or the engine's refusal).
[[nodiscard]] Result<BenchReport> bench_data(std::string name, std::span<const std::uint8_t> data, int level,
                                             unsigned threads);

// Text table of one report; JSON array of all reports ({"files": [...]}). The ratio is
// original / compressed, as -l and -v print it.
[[nodiscard]] std::string bench_text(const BenchReport& report);
[[nodiscard]] std::string bench_json(const std::vector<BenchReport>& reports);

}  // namespace zarvin::tool
