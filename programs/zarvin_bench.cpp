// zarvin_bench: the compressor library (default variant, phase EMERGENCY) against gzip
// level 9 and two zlib levels on three generated 10 MiB data sets.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "common/clock.h"
#include "common/report_drawing.h"
#include "common/scratch.h"
#include "compress/container.h"
#include "compress/container_stats.h"
#include "compress/deflate_wrappers.h"
#include "compress/selection.h"
#include "compress/statistics.h"
#include "compress/zlib_stream.h"
#include "datagen/generators.h"

namespace {

using Bytes = std::span<const std::uint8_t>;
using Buffer = std::span<std::uint8_t>;

// Round-trips three generated data sets through the Zarvin container, gzip and two zlib levels,
// and prints one table row per method. main owns the 10 MiB data buffer; test_compression_method
// refills it, allocates two work buffers, and hands the data to run_zarvin and then to
// run_reference three times. Each row counts as passed when the restored bytes equal the original.
// A test counts when its four rows pass, and the exit status is 0 when the three tests count.
constexpr std::size_t kDataSize = 10 * 1024 * 1024;
constexpr unsigned kSeed = 42;
// Handed to the compressor for each data set, so the Zarvin rows differ by their data and not by
// phase.
constexpr std::uint32_t kBenchPhase = zarvin::EMERGENCY;
constexpr double kBytesPerMb = 1048576.0;

constexpr std::size_t kBoxWidth = 68;
constexpr std::size_t kTableRuleWidth = 89;

// h = h * 33 + byte modulo 2^32: the 32-bit fingerprint shown beside a data set, the low
// half of the container's checksum (the same recurrence modulo 2^64).
std::uint32_t bench_checksum(Bytes data) { return static_cast<std::uint32_t>(zarvin::calculate_checksum(data)); }

std::size_t generate_blockchain_data(Buffer buf) {
  std::printf("  Generating blockchain-like data pattern...\n");
  // The zarvin:: qualifier is essential: unqualified, the name would find this wrapper itself and
  // recurse without end. The same holds for the two wrappers below.
  const std::size_t blocks = zarvin::generate_blockchain_data(buf);
  std::printf("  Generated %zu blocks worth of data\n", blocks);
  return blocks;
}

std::size_t generate_timeseries_data(Buffer buf) {
  std::printf("  Generating time-series sensor data...\n");
  const std::size_t readings = zarvin::generate_timeseries_data(buf);
  std::printf("  Generated %zu sensor readings\n", readings);
  return readings;
}

std::size_t generate_mixed_data(Buffer buf) {
  std::printf("  Generating mixed realistic data pattern...\n");
  // The unqualified callback is the local wrapper, not the library function, so its progress lines
  // appear inside the mixed output whenever the library calls it.
  const zarvin::MixedLayout layout = zarvin::generate_mixed_data(buf, generate_timeseries_data);
  std::printf("  Mixed: %zu structured + %zu correlated + %zu random\n", layout.structured, layout.correlated,
              layout.random);
  // Returns the byte count to fit the Generator signature; the caller ignores the value.
  return buf.size();
}

using Generator = std::size_t (*)(Buffer);

void print_test_header(const char* title) {
  std::printf("\n");
  zarvin::print_title_box(kBoxWidth, title);
}

void print_results(const char* name, std::size_t original, std::size_t compressed, bool valid, double compress_ms,
                   double decompress_ms) {
  // Doubles keep the fractions: 10 MiB packed into 2 MiB gives a ratio of 5.00x and 80.0% saved.
  // They also let a row with a compressed size of 0 print, where an integer division would trap.
  const double orig = static_cast<double>(original);
  const double comp = static_cast<double>(compressed);
  std::printf("%-20s %8.2f MB → %8.2f MB | %6.2fx | %5.1f%% | %6.2f ms | %6.2f ms | %s\n", name, orig / kBytesPerMb,
              comp / kBytesPerMb, orig / comp, (1.0 - comp / orig) * 100.0, compress_ms, decompress_ms,
              valid ? "✓ PASS" : "✗ FAIL");
}

bool restored_equal(Bytes original, Bytes restored) {
  // The size test comes first so that memcmp cannot read past the shorter buffer. The empty test
  // keeps possibly null pointers away from memcmp, which does not allow them even for a length of
  // 0.
  return restored.size() == original.size() &&
         (original.empty() || std::memcmp(original.data(), restored.data(), original.size()) == 0);
}

// A zlib-format stream (zlib's own window and memory defaults) at `level`, or an inflater
// of that format: one call with Z_FINISH, the byte count taken from the stream (0 if it
// never started).
std::size_t zlib_run(zarvin::ZlibStream::Kind kind, int level, Bytes src, Buffer dst) {
  zarvin::ZlibStream stream(kind, {.level = level});
  if (!stream.ready()) return 0;
  z_stream* s = stream.get();
  // zlib declares next_in without const unless told otherwise, but it does not write to the input,
  // so the cast leaves the data unchanged.
  s->next_in = const_cast<Bytef*>(src.data());
  // uInt is usually 32 bits wide, so both sizes must stay below 4 GiB; the 10 and 20 MiB buffers
  // used here do.
  s->avail_in = static_cast<uInt>(src.size());
  s->next_out = dst.data();
  s->avail_out = static_cast<uInt>(dst.size());
  // One call has to finish the job, so dst must have room for the whole output. If it does not,
  // total_out is short and the later comparison with the original turns the row into a failure.
  stream.run(Z_FINISH);
  return static_cast<std::size_t>(s->total_out);
}

std::size_t zlib_compress(Bytes src, Buffer dst, int level) {
  return zlib_run(zarvin::ZlibStream::Kind::kDeflate, level, src, dst);
}

std::size_t zlib_decompress(Bytes src, Buffer dst) {
  // Inflating has no level; the default is passed just to fill the parameter.
  return zlib_run(zarvin::ZlibStream::Kind::kInflate, Z_DEFAULT_COMPRESSION, src, dst);
}

// The Zarvin row; returns whether the container restored the data.
bool run_zarvin(Bytes data) {
  const double t0 = zarvin::get_time_ms();
  const auto container = zarvin::zarvin_compress(data, kBenchPhase);
  const double compress_ms = zarvin::get_time_ms() - t0;
  if (!container) {
    std::printf("ERROR: Zarvin compression failed\n");
    // The table still gets a row, with size 0 and a failed mark, so a failure shows up beside the
    // other methods.
    print_results("Zarvin", data.size(), 0, false, compress_ms, 0.0);
    return false;
  }
  const double t1 = zarvin::get_time_ms();
  auto restored = zarvin::zarvin_decompress(*container);
  // The clock is read before the comparison, so checking the data does not count as decompression
  // time.
  const double decompress_ms = zarvin::get_time_ms() - t1;
  bool valid = false;
  if (!restored) {
    std::printf("  ERROR: Zarvin decompression failed\n");
  } else if (restored_equal(data, *restored)) {
    valid = true;
  } else {
    std::printf("  ERROR: Size mismatch or data corruption!\n");
    std::printf("    Expected: %zu bytes (0x%08X)\n", data.size(), bench_checksum(data));
    std::printf("    Got: %zu bytes (0x%08X)\n", restored->size(), bench_checksum(*restored));
  }
  // Frees the restored copy, as large as the data set, before the report; just the validity flag
  // is needed from here on.
  restored.reset();
  print_results("Zarvin", data.size(), container->size(), valid, compress_ms, decompress_ms);
  zarvin::zarvin_print_stats(data.size(), *container);
  return valid;
}

// One reference row: `compress` into w, `decompress` of its output into r.
template <typename Compress, typename Decompress>
bool run_reference(const char* name, Bytes data, Buffer w, Buffer r, Compress compress, Decompress decompress) {
  const double t0 = zarvin::get_time_ms();
  const std::size_t packed = compress(data, w);
  const double compress_ms = zarvin::get_time_ms() - t0;
  const double t1 = zarvin::get_time_ms();
  // The decompressor sees exactly the bytes the compressor reported, not the whole work buffer.
  // `first` requires that count not to exceed the buffer size.
  const std::size_t unpacked = decompress(Bytes(w.first(packed)), r);
  const double decompress_ms = zarvin::get_time_ms() - t1;
  // r still holds the previous method's output, possibly the right data. The reported count guards
  // against mistaking it for a success: a decompressor that returns 0 yields an empty span, whose
  // size differs from the original.
  const bool valid = restored_equal(data, r.first(unpacked));
  print_results(name, data.size(), packed, valid, compress_ms, decompress_ms);
  return valid;
}

int test_compression_method(const char* title, Buffer buf, Generator generator) {
  print_test_header(title);
  // Reseeding for each test makes a data set independent of the tests before it, so tests can be
  // reordered or dropped without changing the others.
  srand(kSeed);
  generator(buf);
  std::printf("\nOriginal size: %.2f MB (checksum: 0x%08X)\n\n", static_cast<double>(buf.size()) / kBytesPerMb,
              bench_checksum(buf));
  std::printf("%-20s %8s   %8s   %6s   %6s   %10s   %10s   %s\n", "Method", "Original", "Compressed", "Ratio", "Saved",
              "Compress", "Decompress", "Valid");
  zarvin::print_rule(kTableRuleWidth, zarvin::RuleStyle::kLight);

  const std::size_t len = buf.size();
  // Twice the data leaves room for methods that expand their input; the restore buffer has exactly
  // the original size.
  zarvin::Scratch w_storage = zarvin::allocate_scratch(2 * len);
  zarvin::Scratch r_storage = zarvin::allocate_scratch(len);
  if (!w_storage || !r_storage) {
    std::printf("ERROR: Failed to allocate buffers\n");
    // Counts as a failed test rather than ending the program, so the remaining data sets still
    // run.
    return 0;
  }
  const Buffer w(w_storage.get(), 2 * len);
  const Buffer r(r_storage.get(), len);

  bool pass = run_zarvin(buf);
  // `&=` evaluates its right side even when pass is already false, so each method gets its row;
  // `&&` would skip the rest after the first failure.
  pass &= run_reference("Gzip (level 9)", buf, w, r, zarvin::compress_gzip, zarvin::decompress_gzip);
  pass &= run_reference(
      "Zlib (default)", buf, w, r, [](Bytes s, Buffer d) { return zlib_compress(s, d, Z_DEFAULT_COMPRESSION); },
      zlib_decompress);
  pass &= run_reference(
      "Zlib (fastest)", buf, w, r, [](Bytes s, Buffer d) { return zlib_compress(s, d, Z_BEST_SPEED); },
      zlib_decompress);
  std::printf("\n");
  return pass ? 1 : 0;
}

}  // namespace

int main() {
  std::printf("\n");
  zarvin::print_box(kBoxWidth, {"║     ZARVIN vs TRADITIONAL COMPRESSION BENCHMARK (10MB FILES)       ║",
                                "║          Testing Compression Ratio & Reversibility                ║"});
  std::printf("\n");

  zarvin::Scratch storage = zarvin::allocate_scratch(kDataSize);
  if (!storage) {
    std::printf("ERROR: Failed to allocate 10MB buffer\n");
    return 1;
  }
  const Buffer buf(storage.get(), kDataSize);

  int passed = 0;
  passed += test_compression_method("Test 1: Blockchain-Like Data (10MB)", buf, generate_blockchain_data);
  passed += test_compression_method("Test 2: Time-Series Sensor Data (10MB)", buf, generate_timeseries_data);
  passed += test_compression_method("Test 3: Mixed Realistic Data (10MB)", buf, generate_mixed_data);
  // Must match the number of calls above, since both the final message and the exit status compare
  // against it.
  constexpr int kTests = 3;

  std::printf("\n");
  zarvin::print_box(kBoxWidth, {"║                         FINAL SUMMARY                              ║"});
  std::printf("\nTests passed: %d/%d\n\n", passed, kTests);
  if (passed == kTests) {
    std::printf("✅ All compression methods are perfectly reversible!\n");
    std::printf("   Zarvin philosophy: 'Let the data guide its own optimization'\n");
    std::printf("\nKey Insights:\n");
    std::printf("  • Zarvin adapts strategy based on data characteristics\n");
    std::printf("  • Traditional methods use fixed algorithms regardless of data\n");
    std::printf("  • Blockchain data: Semi-structured with high correlation\n");
    std::printf("  • Time-series: High correlation, small deltas (best for Zarvin)\n");
    std::printf("  • Mixed data: Zarvin intelligently handles heterogeneous patterns\n");
  } else {
    std::printf("⚠️  Some tests failed - check reversibility!\n");
  }
  std::printf("\n");
  return passed == kTests ? 0 : 1;
}
