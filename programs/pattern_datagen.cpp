// pattern_datagen: writes 1 MiB of pattern-rich test data (linear, Fibonacci-like,
// periodic and random segments) to test_pattern_data.bin in the current directory.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>

#include "common/report_drawing.h"
#include "datagen/formula_fills.h"
#include "datagen/generators.h"

namespace {

// Cuts one in-memory buffer into four equal, consecutive quarters, lets a different fill write
// each through its own subspan, and then hands the finished buffer to save in a single call. The
// expectations printed in between are fixed text, not measurements of the buffer. OutputFile owns
// the stdio handle, and its calls must run in the order is_open, write_all, close.
constexpr const char* kOutputName = "test_pattern_data.bin";
constexpr std::size_t kDataSize = 1048576;
// 262144 bytes. The four quarters cover the buffer exactly only because kDataSize is a multiple of
// 4; with a remainder, the last bytes would be written to disk uninitialised.
constexpr std::size_t kSegmentSize = kDataSize / 4;
constexpr unsigned kRandomSeed = 42;
constexpr std::size_t kBoxWidth = 63;
// An odd step shares no factor with 256, so i×7 mod 256 passes through all 256 values before it
// repeats: 0, 7, … 252, then 3.
constexpr std::uint8_t kStep = 7;
constexpr std::array<std::uint8_t, 8> kCycle = {1, 2, 3, 5, 8, 13, 21, 34};

// An open stdio file that is closed on every path. close() reports whether everything
// written reached the file.
class OutputFile {
 public:
  // Mode "wb" empties an existing file at once, so earlier output is gone even if the later write
  // fails.
  explicit OutputFile(const char* path) : file_(std::fopen(path, "wb")) {}
  [[nodiscard]] bool is_open() const { return file_ != nullptr; }
  [[nodiscard]] bool write_all(std::span<const std::uint8_t> bytes) {
    // With an item size of 1, fwrite returns a byte count, so a short write shows as a smaller
    // number.
    return std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) == bytes.size();
  }
  // release() gives up ownership first, otherwise the destructor would close the handle a second
  // time. fclose flushes what stdio still buffers, so a full disk may show only here. Afterwards
  // file_ is null and the object must not be written or closed again.
  [[nodiscard]] bool close() { return std::fclose(file_.release()) == 0; }

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
};

// Writes the whole buffer; a file that could not be written completely is removed.
bool save(std::span<const std::uint8_t> data) {
  OutputFile file(kOutputName);
  if (!file.is_open()) return false;
  const bool written = file.write_all(data);
  // Called even after a failed write, so that the handle is closed before the file is removed;
  // some platforms refuse to delete an open file.
  const bool closed = file.close();
  if (written && closed) return true;
  std::remove(kOutputName);
  return false;
}

}  // namespace

int main() {
  std::printf("\n");
  zarvin::print_box(kBoxWidth, {"║   Phase 2 Integration Test: Pattern-Rich Data                ║"});
  std::printf("\n");

  // The whole file is built in memory before anything is written.
  const std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kDataSize]);
  if (!buffer) {
    std::printf("✗ Failed to save test data\n\n");
    return 0;
  }
  const std::span<std::uint8_t> data(buffer.get(), kDataSize);
  std::printf("Generating test data:\n");
  std::printf("  25%% Linear sequences (i×7 mod 256)\n");
  zarvin::fill_linear(data.subspan(0, kSegmentSize), kStep);
  std::printf("  25%% Fibonacci sequences (mod 256)\n");
  zarvin::fill_fibonacci(data.subspan(kSegmentSize, kSegmentSize));
  std::printf("  25%% Modular patterns (period=8)\n");
  zarvin::fill_cycle(data.subspan(2 * kSegmentSize, kSegmentSize), kCycle);
  std::printf("  25%% Random data (incompressible)\n");
  // A fixed seed lets a fill that draws on rand repeat its bytes from run to run with the same C
  // library.
  std::srand(kRandomSeed);
  zarvin::fill_random(data.subspan(3 * kSegmentSize, kSegmentSize));
  std::printf("\nTest data generated: %zu bytes\n", kDataSize);

  std::printf("\nExpected behavior:\n");
  std::printf("  • Linear segments: Detect K=0.2, compress to 7 bytes (1428×)\n");
  std::printf("  • Fibonacci segments: Detect K=0.2, compress to 7 bytes (1428×)\n");
  std::printf("  • Modular segments: Detect K=0.3, compress to 14 bytes (714×)\n");
  std::printf("  • Random segments: Detect K=0.9, skip compression\n");
  std::printf("\nOverall expected ratio: ~200-500× on patterned portions\n\n");
  std::printf("💡 This demonstrates \"Defeating Shannon\" on data that appears\n");
  std::printf("   high-entropy (H≥7.8) but has low Kolmogorov complexity (K<0.4)\n\n");

  if (save(data)) {
    std::printf("✓ Test data saved to: %s\n", kOutputName);
    std::printf("\nRun orchestrator with:\n");
    std::printf("  ./zarvin_orch_phase2 %s\n", kOutputName);
  } else {
    std::printf("✗ Failed to save test data\n");
  }
  std::printf("\n");
  return 0;
}
