// The two-worker driver: the winner rule, the report, the refusals, and whole runs on the
// programs' test data. These start threads (ThreadSanitizer runs them).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "compress/deflate_wrappers.h"
#include "datagen/test_data.h"
#include "orchestrator/driver.h"
#include "orchestrator/package.h"
#include "orchestrator/segment_codec.h"
#include "tests/orchestrator/configurations.h"
#include "tests/orchestrator/fixtures.h"

namespace zarvin::test {
namespace {

constexpr std::size_t kSegment = 524288;

class Driver : public EveryConfiguration {};
ZARVIN_EVERY_CONFIGURATION(Driver);

// Replaces the number of the "Time elapsed" line by <ms>.
std::string masked_time(std::string report) {
  const std::string key = "Time elapsed: ";
  const std::size_t at = report.find(key);
  if (at == std::string::npos) return report;
  const std::size_t from = at + key.size();
  const std::size_t to = report.find(" ms\n", from);
  if (to == std::string::npos) return report;
  return report.replace(from, to - from, "<ms>");
}

std::string opening_block(const std::string& mb, const std::string& kb, std::size_t n) {
  const std::string rule = "═══════════════════════════════════════════════════════════\n";
  return rule + "  Zarvin Concurrent Compression Orchestrator\n" + rule + "Input size: " + mb + " MB\nSegment size: " +
         kb + " KB\nNumber of segments: " + std::to_string(n) +
         "\nCPU cores detected: " + std::to_string(get_cpu_count()) + "\n\nStarting concurrent compression...\n";
}

std::string report(const std::string& counts, const std::string& sizes) {
  const std::string rule = "═══════════════════════════════════════════════════════════\n";
  return "\n" + rule + "  Compression Complete\n" + rule + counts + "\n" + sizes + "Time elapsed: <ms> ms\n" + rule;
}

TEST(DriverVerdict, JudgesEachSegment) {
  struct Case {
    std::uint64_t zarvin, gzip, n;
    bool zarvin_won, stored;
  };
  const std::vector<Case> cases = {
      {98, 200, 100, true, true},              // 98 % of the segment is stored
      {97, 200, 100, true, false},             // just below goes into the package
      {200, 97, 100, false, false},
      {513803, 600000, 524288, true, true},    // the limit is 513,802.24
      {513802, 600000, 524288, true, false},
      {1600, 1600, 524288, false, false},      // a tie goes to gzip
      {0, 0, 1, false, true},                  // neither could finish: stored, counted for gzip
      {0, 50, 1000, true, true},               // a winner of 0 bytes is stored, its win counted
      {524288, 524400, 524288, true, true},    // a raw copy that wins is stored
  };
  for (const Case& c : cases) {
    const SegmentVerdict v = judge_segment(c.zarvin, c.gzip, c.n);
    EXPECT_EQ(v.zarvin_won, c.zarvin_won) << c.zarvin << " vs " << c.gzip;
    EXPECT_EQ(v.stored, c.stored) << c.zarvin << " vs " << c.gzip;
    EXPECT_EQ(v.type, c.stored ? SEGMENT_STORED : (c.zarvin_won ? SEGMENT_ZARVIN : SEGMENT_GZIP));
  }
}

// A random segment and a one-byte segment: both stored, one counted for each worker.
TEST_P(Driver, ReportsARandomSegmentAndAOneByteTail) {
  const Bytes input = noise(kSegment + 1);
  testing::internal::CaptureStdout();
  const auto package = compress_concurrent(input, kSegment, true, options());
  const std::string out = masked_time(testing::internal::GetCapturedStdout());
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(out, opening_block("0.50", "512.00", 2) +
                     report("Zarvin wins: 1 (50.0%)\nGzip wins: 1 (50.0%)\nSkipped: 2 (100.0%)\n",
                            "Original size: 0.50 MB\nCompressed size: 0.50 MB\nCompression ratio: 1.00x\n"));
  EXPECT_EQ(package->segment_types, (Bytes{SEGMENT_STORED, SEGMENT_STORED}));
  EXPECT_EQ(package->segment_sizes, (std::vector<std::uint32_t>{kSegment, 1}));
  EXPECT_EQ(package->size, 18 + 10 + kSegment + 1);
  EXPECT_EQ(decompress_concurrent(*package, options()), input);
}

TEST_P(Driver, ReportsAnEmptyInputWithoutDividingByZero) {
  testing::internal::CaptureStdout();
  const auto package = compress_concurrent(Bytes{}, kSegment, true, options());
  const std::string out = masked_time(testing::internal::GetCapturedStdout());
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(out, opening_block("0.00", "512.00", 0) +
                     report("Zarvin wins: 0 (0.0%)\nGzip wins: 0 (0.0%)\nSkipped: 0 (0.0%)\n",
                            "Original size: 0.00 MB\nCompressed size: 0.00 MB\nCompression ratio: 0.00x\n"));
  EXPECT_EQ(package->size, 18u);
}

TEST_P(Driver, RefusesCutsThePackageCannotDescribe) {
  const Bytes input(4096, 1);
  for (std::size_t segment : {std::size_t{0}, std::size_t{1000}, std::size_t{1025}, std::size_t{65536} * 1024}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(compress_concurrent(input, segment, true, options()), nullptr) << segment;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << segment;
  }
  EXPECT_NE(compress_concurrent(input, std::size_t{65535} * 1024, false, options()), nullptr);
  const Bytes too_many(std::size_t{65536} * 1024, 0);
  EXPECT_EQ(compress_concurrent(too_many, 1024, false, options()), nullptr);
}

// The pattern stage decides with the 256-bit entropy: without it the options are refused.
TEST(DriverOptions, RefusesThePatternStageWithSingleEntropy) {
  const SegmentCodecOptions odd{EntropyPrecision::kFloat32, true};
  ASSERT_FALSE(valid_segment_codec_options(odd));
  EXPECT_EQ(compress_concurrent(Bytes(4096, 1), 1024, false, odd), nullptr);
}

TEST_P(Driver, WorkersFillTheirOwnTask) {
  const Bytes input = triangle(4096);
  Bytes zarvin_out(2 * input.size()), gzip_out(2 * input.size());
  SegmentTask z{input.data(), input.size(), zarvin_out.data(), zarvin_out.size()};
  SegmentTask g{input.data(), input.size(), gzip_out.data(), gzip_out.size()};
  zarvin_thread(z, options());
  gzip_thread(g);
  EXPECT_EQ(z.method, kMethodZarvin);
  EXPECT_EQ(g.method, kMethodGzip);
  EXPECT_GE(z.elapsed_ms, 0.0);
  Bytes expected(2 * input.size());
  EXPECT_EQ(z.result_size, zarvin_compress_segment(input, expected, options()));
  EXPECT_EQ(g.result_size, gzip_compress_internal(input, expected));
  EXPECT_TRUE(std::equal(gzip_out.begin(), gzip_out.begin() + g.result_size, expected.begin()));
}

// The programs' run: six staircase and eight doubles segments go to gzip, six random
// segments are won by the raw copy and stored; the package is 5,056,721 bytes.
TEST_P(Driver, CompressesTheProgramsTestData) {
  Bytes input(10485760);
  srand(42);
  generate_test_data(input);
  const auto package = compress_concurrent(input, kSegment, false, options());
  ASSERT_NE(package, nullptr);
  Bytes types(20, SEGMENT_GZIP);
  for (std::size_t i = 14; i < 20; ++i) types[i] = SEGMENT_STORED;
  EXPECT_EQ(package->segment_types, types);
  EXPECT_EQ(package->size, 5056721u);
  EXPECT_EQ(decompress_concurrent(*package, options()), input);
}

}  // namespace
}  // namespace zarvin::test
