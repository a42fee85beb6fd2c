// The orchestrator's test run: 10 MiB of seeded test data through the concurrent driver
// and back, compared byte for byte. The three orchestrator programs are this run with
// their own segment options.
#include "programs/orchestrator_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "common/report_drawing.h"
#include "common/scratch.h"
#include "datagen/test_data.h"
#include "orchestrator/driver.h"
#include "orchestrator/package.h"

namespace zarvin {
namespace {

constexpr unsigned kSeed = 42;
constexpr std::size_t kInputSize = 0xA00000;    // 10 MiB
constexpr std::size_t kSegmentSize = 0x80000;   // 512 KiB
constexpr std::size_t kRuleWidth = 59;
constexpr std::size_t kTitleWidth = 67;

void print_title() {
  std::printf("\n");
  print_box(kTitleWidth, {"║     Zarvin Concurrent Compression Orchestrator - Test Suite      ║"});
  std::printf("\n");
}

// The verification block; `decoded` is none when compression or decompression failed.
void print_verification(std::span<const std::uint8_t> input, const std::optional<std::vector<std::uint8_t>>& decoded,
                        const char* failure) {
  std::printf("\n");
  print_rule(kRuleWidth);
  std::printf("  Verification\n");
  print_rule(kRuleWidth);
  std::printf("Original size: %zu bytes\n", input.size());
  std::printf("Decompressed size: %zu bytes\n", decoded ? decoded->size() : std::size_t{0});
  if (!decoded) {
    std::printf("Data integrity: ✗ FAIL (%s)\n", failure);
  } else if (decoded->size() != input.size()) {
    std::printf("Data integrity: ✗ FAIL (size mismatch)\n");
  } else {
    // A whole-buffer compare first (memcmp speed); the first differing byte only on a failure.
    const std::size_t k =
        std::equal(input.begin(), input.end(), decoded->begin())
            ? input.size()
            : static_cast<std::size_t>(std::mismatch(input.begin(), input.end(), decoded->begin()).first - input.begin());
    if (k < input.size()) {
      std::printf("Data integrity: %s\n", "✗ FAIL");
      std::printf("First mismatch at byte %zu: expected 0x%02X, got 0x%02X\n", k, input[k], (*decoded)[k]);
    } else {
      std::printf("Data integrity: %s\n", "✓ PASS (100% match)");
    }
  }
  print_rule(kRuleWidth);
}

}  // namespace

int run_orchestrator_test(const SegmentCodecOptions& options) {
  print_title();
  srand(kSeed);
  std::optional<std::vector<std::uint8_t>> input = allocate_bytes(kInputSize);
  if (!input) return 1;
  generate_test_data(*input);

  std::unique_ptr<SegmentPackage> package = compress_concurrent(*input, kSegmentSize, true, options);
  std::optional<std::vector<std::uint8_t>> decoded;
  const char* failure = "compression failed";
  if (package) {
    std::printf("\nDecompressing...\n");
    decoded = decompress_concurrent(*package, options);
    failure = "decompression failed";
  }
  print_verification(*input, decoded, failure);

  free_compression_package(std::move(package));
  std::printf("\nAll tests complete!\n\n");
  return 0;
}

}  // namespace zarvin
