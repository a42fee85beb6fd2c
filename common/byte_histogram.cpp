// Byte histogram with interleaved tables and a run shortcut.
#include "common/byte_histogram.h"

#include <cstring>

namespace zarvin {
namespace {

// Eight interleaved 32-bit tables keep the counters of neighbouring bytes apart (no
// store-to-load wait between equal bytes) and fit the first-level cache. They are folded
// into 64-bit totals after every block, so inputs of 4 GiB and more are counted exactly.
constexpr std::size_t kTables = 8;
constexpr std::size_t kHistogramBlock = std::size_t{1} << 30;  // < 2^32 counts per table entry

void count_block(const std::uint8_t* p, std::size_t n, ByteHistogram& total) noexcept {
  std::array<std::array<std::uint32_t, 256>, kTables> t{};
  // Words of one repeated byte add to a register count instead of to memory, so long runs
  // do not wait on one counter.
  constexpr std::uint64_t kLanes = 0x0101010101010101ull;
  std::uint64_t run_value = 0;
  std::uint64_t run_count = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w == (w & 0xFF) * kLanes) {
      if ((w & 0xFF) != run_value) {
        total[run_value] += run_count;
        run_value = w & 0xFF;
        run_count = 0;
      }
      run_count += 8;
      continue;
    }
    // Byte loads index the tables directly: one load and one increment per byte.
    for (std::size_t k = 0; k < kTables; ++k) ++t[k][p[i + k]];
  }
  total[run_value] += run_count;
  for (; i < n; ++i) ++t[0][p[i]];
  for (std::size_t v = 0; v < 256; ++v) {
    std::uint64_t sum = 0;
    for (std::size_t k = 0; k < kTables; ++k) sum += t[k][v];
    total[v] += sum;
  }
}

}  // namespace

ByteHistogram byte_histogram(std::span<const std::uint8_t> data) noexcept {
  ByteHistogram total{};
  for (std::size_t at = 0; at < data.size(); at += kHistogramBlock) {
    const std::size_t n = data.size() - at < kHistogramBlock ? data.size() - at : kHistogramBlock;
    count_block(data.data() + at, n, total);
  }
  return total;
}

}  // namespace zarvin
