// Synthetic data sets of the benchmark and the trial programs.
#include "datagen/generators.h"

#include <cstdlib>
#include <cstring>

namespace zarvin {
namespace {

// Fills caller-owned buffers with test data built from arithmetic patterns and rand(). Block
// records go through a writer that cuts at the buffer's end, the series is written as whole
// doubles, and the mixed set runs staircase, series and noise over adjacent regions. The
// generators share rand()'s global state, so the number and order of draws decide every later
// random byte.
constexpr std::size_t kHashBytes = 32;
constexpr std::size_t kSignatureBytes = 64;
constexpr std::uint32_t kAmountModulus = 100000;

// Appends bytes to a buffer, silently cutting whatever lies past its end.
class CutWriter {
 public:
  explicit CutWriter(std::span<std::uint8_t> buf) noexcept : buf_(buf) {}
  [[nodiscard]] bool full() const noexcept { return pos_ >= buf_.size(); }
  void put(std::uint8_t b) noexcept {
    if (!full()) buf_[pos_++] = b;
  }
  template <typename T>
  void put_le(T v) noexcept {
    // Shifting emits the low byte first whatever the host's byte order: 600 as 32 bits becomes 58
    // 02 00 00.
    for (std::size_t k = 0; k < sizeof(T); ++k) put(static_cast<std::uint8_t>(v >> (8 * k)));
  }

 private:
  std::span<std::uint8_t> buf_;
  std::size_t pos_ = 0;
};

}  // namespace

std::size_t generate_blockchain_data(std::span<std::uint8_t> buf) {
  CutWriter out(buf);
  std::uint32_t b = 1;
  for (; !out.full(); ++b) {
    out.put_le<std::uint32_t>(kBlockTimestampBase + kBlockInterval * (b - 1));
    for (std::uint32_t i = 0; i < kHashBytes; ++i) out.put(static_cast<std::uint8_t>(7 * b + 13 * i));
    // Unsigned wrap-around for large b does no harm, since only the low byte of each sum is kept.
    const std::uint32_t b2 = b * b;
    for (std::uint32_t i = 0; i < kHashBytes; ++i) out.put(static_cast<std::uint8_t>(b2 + i));
    const std::uint32_t transactions = b % 10 + 5;
    for (std::uint32_t t = 0; t < transactions && !out.full(); ++t) {
      for (std::uint32_t i = 0; i < kHashBytes; ++i) out.put(static_cast<std::uint8_t>(17 * b + 17 * t + 23 * i));
      // Widening t first keeps the product from wrapping at 32 bits; t = 2 and b = 3 give 1006.
      out.put_le<std::uint64_t>((1000 + static_cast<std::uint64_t>(t) * b) % kAmountModulus);
      // Checking full() here also stops the rand() draws, so the cut position determines the
      // generator state left for later callers.
      for (std::size_t i = 0; i < kSignatureBytes && !out.full(); ++i) out.put(static_cast<std::uint8_t>(rand() % 256));
    }
  }
  return b;
}

std::size_t generate_timeseries_data(std::span<std::uint8_t> buf) {
  const std::size_t count = buf.size() / 8;
  double walk = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const int r1 = rand();
    // Each step lies between -0.050 and 0.049 and accumulates, whereas the second draw's noise
    // affects this value alone.
    walk = walk + ((r1 % 100) - 50) * 0.001;
    const int r2 = rand();
    const double value = (20.5 + walk) + ((r2 % 100) - 50) * 0.01;
    // The copy avoids a double store through a byte pointer that may be unaligned.
    std::memcpy(buf.data() + 8 * i, &value, 8);
  }
  return count;
}

MixedLayout mixed_layout(std::size_t size) noexcept {
  const std::size_t a = 30 * size / 100;
  const std::size_t b = 40 * size / 100;
  // The last region takes the rounding remainder, so the sizes always add up: 101 bytes split into
  // 30, 40 and 31.
  return {a, b, size - a - b};
}

MixedLayout generate_mixed_data(std::span<std::uint8_t> buf, SeriesGenerator series) {
  const MixedLayout layout = mixed_layout(buf.size());
  fill_staircase(buf.first(layout.structured));
  series(buf.subspan(layout.structured, layout.correlated));
  fill_random(buf.subspan(layout.structured + layout.correlated));
  return layout;
}

void fill_staircase(std::span<std::uint8_t> buf) noexcept {
  for (std::size_t start = 0; start < buf.size(); start += kStaircaseStep) {
    // The last step may be short: 2500 bytes give 1024 zeros, 1024 ones and 452 twos.
    const std::size_t n = buf.size() - start < kStaircaseStep ? buf.size() - start : kStaircaseStep;
    std::memset(buf.data() + start, static_cast<int>((start / kStaircaseStep) % 256), n);
  }
}

void fill_random(std::span<std::uint8_t> buf) noexcept {
  for (auto& byte : buf) byte = static_cast<std::uint8_t>(rand() % 256);
}

}  // namespace zarvin
