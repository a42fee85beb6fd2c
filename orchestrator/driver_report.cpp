// Opening block and report of the concurrent driver.
#include "orchestrator/internal/driver_report.h"

#include <cstdio>

#include "common/report_drawing.h"

namespace zarvin {
namespace {

constexpr std::size_t kRuleWidth = 59;
// A power of two, so the scaling is exact and the printed MB are binary: 1,572,864 bytes show as
// 1.50 MB.
constexpr double kMiB = 1.0 / 1048576.0;
constexpr double kKiB = 1.0 / 1024.0;

// The product with 100.0 makes the division run in double, so 1 of 8 gives 12.5 rather than 0. A
// total of 0 is answered first, which keeps an empty input from printing nan.
double percent(std::int32_t count, std::size_t total) {
  return total == 0 ? 0.0 : count * 100.0 / static_cast<double>(total);
}

}  // namespace

void print_opening_block(std::size_t input_size, std::size_t segment_size, std::size_t num_segments, int cpu_count) {
  print_rule(kRuleWidth);
  std::printf("  Zarvin Concurrent Compression Orchestrator\n");
  print_rule(kRuleWidth);
  std::printf("Input size: %.2f MB\n", static_cast<double>(input_size) * kMiB);
  std::printf("Segment size: %.2f KB\n", static_cast<double>(segment_size) * kKiB);
  std::printf("Number of segments: %zu\n", num_segments);
  std::printf("CPU cores detected: %d\n", cpu_count);
  std::printf("\nStarting concurrent compression...\n");
}

// A stored segment keeps its win, so the three percentages can add up to more than 100: with 3
// Zarvin wins, 1 gzip win and 1 skipped out of 4 segments they read 75.0, 25.0 and 25.0.
void print_driver_report(const DriverCounts& counts, std::size_t num_segments, std::size_t input_size,
                         std::uint64_t package_size, double elapsed_ms) {
  std::printf("\n");
  print_rule(kRuleWidth);
  std::printf("  Compression Complete\n");
  print_rule(kRuleWidth);
  std::printf("Zarvin wins: %d (%.1f%%)\n", counts.zarvin_wins, percent(counts.zarvin_wins, num_segments));
  std::printf("Gzip wins: %d (%.1f%%)\n", counts.gzip_wins, percent(counts.gzip_wins, num_segments));
  std::printf("Skipped: %d (%.1f%%)\n", counts.skipped, percent(counts.skipped, num_segments));
  std::printf("\nOriginal size: %.2f MB\n", static_cast<double>(input_size) * kMiB);
  std::printf("Compressed size: %.2f MB\n", static_cast<double>(package_size) * kMiB);
  // The divisor must not be 0; a package has at least its 18 header bytes. An empty input
  // therefore prints 0.00x.
  std::printf("Compression ratio: %.2fx\n", static_cast<float>(input_size) / static_cast<float>(package_size));
  std::printf("Time elapsed: %.2f ms\n", elapsed_ms);
  print_rule(kRuleWidth);
}

}  // namespace zarvin
