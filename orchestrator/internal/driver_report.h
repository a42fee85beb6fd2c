// What compress_concurrent prints when asked to be verbose.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarvin {

struct DriverCounts {
  std::int32_t zarvin_wins = 0;
  std::int32_t gzip_wins = 0;
  std::int32_t skipped = 0;  // stored segments; also counted among the wins
};

// The block printed before the first segment is processed.
void print_opening_block(std::size_t input_size, std::size_t segment_size, std::size_t num_segments, int cpu_count);

// The closing report; percentages are 0.0 when there are no segments.
void print_driver_report(const DriverCounts& counts, std::size_t num_segments, std::size_t input_size,
                         std::uint64_t package_size, double elapsed_ms);

}  // namespace zarvin
