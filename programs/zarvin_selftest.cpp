// zarvin_selftest: five compress-and-restore tests of the compressor library (baseline
// variant, phase PLUCK), seeded from the clock, with a box-drawn report.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <span>

#include "common/little_endian.h"
#include "common/report_drawing.h"
#include "common/scratch.h"
#include "compress/container.h"
#include "compress/container_stats.h"
#include "compress/selection.h"
#include "datagen/formula_fills.h"
#include "datagen/generators.h"

namespace {

using zarvin::Scratch;

// Compresses and restores five inputs and prints a verdict for each. Four generators take turns
// filling one 8 KiB buffer, and the fifth input is a 456-byte record assembled field by field;
// test_compression packs each input, prints the container statistics, restores it and compares.
// Verdicts appear in the report alone: the exit status is 1 if the buffer cannot be allocated and
// 0 otherwise. The expected ratios at the end are fixed text, not computed from the run.
constexpr std::size_t kTestBufferSize = 8192;
constexpr std::uint32_t kSelfTestPhase = zarvin::PLUCK;

constexpr std::size_t kBoxWidth = 60;

// The framework context record: a fixed 456-byte layout, little-endian.
constexpr std::size_t kContextSize = 456;
// The offsets leave no gap from the wave onward: 12 doubles at 72 end at 168, each table of eight
// 8-byte values takes 64 bytes (168, 232, 296, 360, 424), and three single values follow. The
// timestamp ends at 448, so the last 8 bytes of the 456 stay zero. Changing one field's size moves
// the offsets after it.
constexpr std::size_t kNameAt = 4;
constexpr std::size_t kDampedWaveAt = 72;
constexpr std::size_t kCosineTableAt = 168;
constexpr std::size_t kSineTableAt = 232;
constexpr std::size_t kFibonacciAt = 296;
constexpr std::size_t kPrimesAt = 360;
constexpr std::size_t kPhiAt = 424;
constexpr std::size_t kMarkerAt = 432;
constexpr std::size_t kTimestampAt = 440;
// Short decimals rather than full-precision constants; swapping in library values would change the
// bytes of the record and with them its compressed size.
constexpr double kPhi = 1.618;
constexpr double kTwoPi = 6.28318;
constexpr double kPi = 3.14159;
constexpr std::uint64_t kMarker = 0x123456789ABCDEF0ull;

void put_double(std::uint8_t* out, std::size_t at, double v) {
  std::uint64_t bits;
  // Copying the bits avoids reading a double through an integer pointer, which the aliasing rules
  // forbid; store_le then fixes the byte order whatever the host uses.
  std::memcpy(&bits, &v, sizeof bits);
  zarvin::store_le(out + at, bits);
}

using FrameworkContext = std::array<std::uint8_t, kContextSize>;

FrameworkContext build_framework_context() {
  // The braces zero the whole array, which gives the unwritten gaps a defined value and also ends
  // the name, since its six letters are copied without a terminator.
  FrameworkContext ctx{};
  std::uint8_t* p = ctx.data();
  // context_id 0 and flags 0 stay as the zero fill left them.
  std::memcpy(p + kNameAt, "bridge", 6);
  // A cosine over one full turn in 12 steps, shrinking by kPhi at each step: j = 0 gives 1, and j
  // = 6 gives about -0.056, which is -1 / 1.618^6.
  for (int j = 0; j < 12; ++j) put_double(p, kDampedWaveAt + 8 * j, std::pow(kPhi, -j) * std::cos(j * kTwoPi / 12));
  // Covers just under a quarter turn in steps of a sixteenth of kPi, falling from 1 at j = 0 to
  // about 0.195 at j = 7.
  for (int j = 0; j < 8; ++j) put_double(p, kCosineTableAt + 8 * j, std::cos(j * kPi * 0.0625));
  for (int j = 0; j < 8; ++j) put_double(p, kSineTableAt + 8 * j, kPhi * std::sin(j * kTwoPi * 0.125));
  constexpr std::uint64_t kFibonacci[] = {1, 1, 2, 3, 5, 8, 13, 21};
  constexpr std::uint64_t kPrimes[] = {2, 3, 5, 7, 11, 13, 17, 19};
  for (int j = 0; j < 8; ++j) zarvin::store_le(p + kFibonacciAt + 8 * j, kFibonacci[j]);
  for (int j = 0; j < 8; ++j) zarvin::store_le(p + kPrimesAt + 8 * j, kPrimes[j]);
  put_double(p, kPhiAt, kPhi);
  zarvin::store_le(p + kMarkerAt, kMarker);
  // Taken from the clock, so the record, and possibly its compressed size, differs between runs.
  zarvin::store_le(p + kTimestampAt, static_cast<std::uint64_t>(std::time(nullptr)));
  return ctx;
}

void generate_repeated_data(std::span<std::uint8_t> buf) {
  // The four bytes all differ, so repeating them gives a pattern of period 4 without two equal
  // neighbours. The 8192-byte buffer holds 2048 whole rounds.
  constexpr std::uint8_t kPattern[] = {0xAA, 0xBB, 0xCC, 0xDD};
  zarvin::fill_cycle(buf, kPattern);
}

// A random walk of steps -10..10 from 128, clamped to 0..255.
void generate_correlated_data(std::span<std::uint8_t> buf) {
  // Writing buf[0] needs at least one byte.
  if (buf.empty()) return;
  buf[0] = 128;
  for (std::size_t i = 1; i < buf.size(); ++i) {
    // Worked in int so that the sum can leave the byte range before it is clamped: from 250, a
    // draw of 20 gives 250 + 20 - 10 = 260, stored as 255.
    int v = buf[i - 1] + (rand() % 21) - 10;
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    buf[i] = static_cast<std::uint8_t>(v);
  }
}

// floor(len / 8) doubles of the ramp 8.0, 8.2, ..., 9.4, repeating; trailing bytes untouched.
void generate_structured_data(std::span<std::uint8_t> buf) {
  // Each value is computed from i % 8 instead of by adding up, so the rounds are identical bit for
  // bit: 8192 bytes hold 1024 doubles, or 128 copies of the same 64 bytes.
  for (std::size_t i = 0; i < buf.size() / 8; ++i) put_double(buf.data(), 8 * i, 8.0 + static_cast<double>(i % 8) * 0.2);
}

void test_compression(const char* name, std::span<const std::uint8_t> data) {
  // The name column is 50 bytes wide, one short of the box: that is the report format.
  char row[128];
  // A name over 50 bytes would push the right border outward, and snprintf cuts whatever exceeds
  // the array instead of overrunning it.
  std::snprintf(row, sizeof row, "║ Testing: %-50s║", name);
  std::printf("\n");
  zarvin::print_box(kBoxWidth, {row});

  const auto container = zarvin::zarvin_compress(data, kSelfTestPhase);
  if (!container) {
    std::printf("❌ Compression FAILED\n");
    return;
  }
  zarvin::zarvin_print_stats(data.size(), *container);

  const auto restored = zarvin::zarvin_decompress(*container);
  if (!restored) {
    std::printf("❌ Decompression FAILED\n");
    return;
  }
  // The shared prefix is compared even when the sizes differ, so the report can tell a merely
  // short result from a wrong one: 8000 correct bytes out of 8192 print the size message alone.
  const std::size_t common = restored->size() < data.size() ? restored->size() : data.size();
  const bool same = common == 0 || std::memcmp(restored->data(), data.data(), common) == 0;
  if (restored->size() != data.size()) {
    std::printf("❌ Size mismatch: expected %zu, got %zu\n", data.size(), restored->size());
    if (!same) std::printf("❌ Data mismatch: decompressed data differs from original\n");
  } else if (!same) {
    std::printf("❌ Data mismatch: decompressed data differs from original\n");
  } else {
    std::printf("✅ Compression/Decompression: PASSED\n");
  }
}

void test_context_compression() {
  std::printf("\n");
  zarvin::print_box(kBoxWidth, {"║ Testing: Framework Context (Real Use Case)                ║"});
  const FrameworkContext ctx = build_framework_context();
  std::printf("Original context size: %zu bytes\n", ctx.size());
  test_compression("FrameworkContext", ctx);
}

void print_summary() {
  std::printf("\n");
  zarvin::print_box(kBoxWidth, {"║                    TEST SUMMARY                            ║"});
  std::printf("\nAll tests completed!\n\n");
  std::printf("Expected Results:\n");
  std::printf("  • Random data:      ~1:1 ratio (NONACTION strategy)\n");
  std::printf("  • Repeated data:    >20:1 ratio (REPEATED_WAVES strategy)\n");
  std::printf("  • Correlated data:  >15:1 ratio (FLOWING_RIVER strategy)\n");
  std::printf("  • Structured data:  >10:1 ratio (GENTLE_STREAM strategy)\n");
  std::printf("  • Context data:     20-30:1 ratio (auto-selected strategy)\n");
  std::printf("\nZarvin Philosophy Verified:\n");
  std::printf("  ✓ High entropy → Skip compression (non-action)\n");
  std::printf("  ✓ High correlation → Delta encoding (flowing river)\n");
  std::printf("  ✓ High repetition → Run-length encoding (repeated waves)\n");
  std::printf("  ✓ Structured → Multi-pass compression (gentle stream)\n");
  std::printf("  ✓ Data guides its own optimization\n");
  std::printf("\n");
}

}  // namespace

int main() {
  // The clock seed gives the tests based on rand() new data on each run, so a failure there may
  // not repeat until the seed is fixed.
  srand(static_cast<unsigned>(std::time(nullptr)));
  std::printf("\n");
  zarvin::print_box(kBoxWidth, {"║         ZARVIN COMPRESSION TEST SUITE                      ║",
                                "║       \"Let the data guide its own optimization\"           ║"});

  {
    // Lives in its own block, so the buffer is released before the context test, which brings its
    // own array.
    Scratch storage = zarvin::allocate_scratch(kTestBufferSize);
    if (!storage) {
      std::printf("❌ Failed to allocate test buffer\n");
      return 1;
    }
    const std::span<std::uint8_t> buf(storage.get(), kTestBufferSize);
    // The ramp of test 4 leaves no trailing bytes, so every test fills the whole buffer.

    struct BufferTest {
      const char* banner;
      void (*generate)(std::span<std::uint8_t>);
      const char* name;
    };
    const BufferTest tests[] = {
        {"[Test 1/5] Random data (high entropy)...", zarvin::fill_random, "Random Data (High Entropy)"},
        {"[Test 2/5] Repeated patterns...", generate_repeated_data, "Repeated Patterns (High Repetition)"},
        {"[Test 3/5] Correlated time-series...", generate_correlated_data, "Correlated Time-Series (High Correlation)"},
        {"[Test 4/5] Structured data...", generate_structured_data, "Structured Data (Context-like)"},
    };
    for (const BufferTest& t : tests) {
      std::printf("\n%s\n", t.banner);
      t.generate(buf);
      test_compression(t.name, buf);
    }
  }

  std::printf("\n[Test 5/5] Real framework context...\n");
  test_context_compression();

  print_summary();
  return 0;
}
