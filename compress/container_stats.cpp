// Statistics report of a container.
#include "compress/container_stats.h"

#include <cstdio>

#include "compress/internal/container_header.h"
#include "compress/selection.h"

namespace zarvin {

// Prints the size lines first, as they need only the two lengths, then decodes the header for the
// rest, so a container too short for a header still gets the same number of lines.
void zarvin_print_stats(std::size_t data_size, std::span<const std::uint8_t> container) noexcept {
  const std::size_t container_size = container.size();
  const float original = static_cast<float>(data_size);
  const float stored = static_cast<float>(container_size);
  std::printf("Zarvin Compression Statistics:\n");
  std::printf("  Original size: %zu bytes\n", data_size);
  std::printf("  Compressed size: %zu bytes\n", container_size);
  std::printf("  Compression ratio: %.2f:1\n", original / stored);
  // A 200-byte input in a 50-byte container gives 4.00:1 and 75.0%; a container larger than its
  // input gives a negative saving.
  std::printf("  Space savings: %.1f%%\n", (1.0f - stored / original) * 100.0f);

  const std::optional<ZarvinHeader> h = read_header(container);
  if (!h) {
    std::printf("  Strategy: %s\n", kUnknownName);
    std::printf("  Phase: %s\n", kUnknownName);
    std::printf("  Passes: %s\n", kUnknownName);
    return;
  }
  std::printf("  Strategy: %s\n", strategy_name(h->strategy));
  // The phase comes unchecked from the container, so it is bounded before it indexes the table.
  if (h->phase < PHASE_TABLE.size()) {
    const PhaseParams& p = PHASE_TABLE[h->phase];
    std::printf("  Phase: %s (K/γ=%.0f:1)\n", phase_name(h->phase), p.k / p.gamma);
  } else {
    std::printf("  Phase: %s\n", kUnknownName);
  }
  std::printf("  Passes: %u\n", h->passes);
}

}  // namespace zarvin
