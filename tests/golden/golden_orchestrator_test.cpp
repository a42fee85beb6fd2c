// Golden segment payloads and packages, run in every orchestrator build: each build writes
// the members (and the phase-2 build the records) byte for byte from their inputs and
// reads them back, writes its own package byte for byte, and reads every package whose
// payloads it knows.
#include <gtest/gtest.h>

#include "orchestrator/build_options.h"
#include "orchestrator/driver.h"
#include "orchestrator/package.h"
#include "orchestrator/segment_codec.h"
#include "tests/golden/golden_files.h"

namespace zarvin::golden {
namespace {

struct Fixture {
  Bytes input, stored;
};

Fixture load(const std::string& base, const char* stored_suffix) {
  const auto input = read_hex(base + ".input.hex");
  const auto stored = read_hex(base + stored_suffix);
  EXPECT_TRUE(input && stored) << base << ": fixture missing";
  return {input.value_or(Bytes{}), stored.value_or(Bytes{})};
}

Bytes decode_segment(const Bytes& payload, std::size_t expected) {
  Bytes out(expected);
  out.resize(zarvin_decompress_segment(payload, out));
  return out;
}

TEST(GoldenSegment, MembersAndRecordsByteForByte) {
  for (const SegmentCase& c : kSegmentCases) {
    if (c.record && !kOrchPhase2) continue;
    SCOPED_TRACE(c.name);
    const Fixture f = load(std::string("segment/") + c.name, ".payload.hex");
    Bytes written(2 * f.input.size());
    written.resize(zarvin_compress_segment(f.input, written));
    EXPECT_EQ(written, f.stored);
    EXPECT_EQ(decode_segment(f.stored, f.input.size()), f.input);
  }
  if (!kOrchPhase2) return;
  for (const char* name : kDecodeOnlyRecords) {
    SCOPED_TRACE(name);
    const Fixture f = load(std::string("segment/") + name, ".payload.hex");
    EXPECT_EQ(decode_segment(f.stored, f.input.size()), f.input);
  }
}

TEST(GoldenPackage, OwnPackageByteForByteAndEveryKnownOneDecodes) {
  const auto input = read_hex("package/input.hex");
  ASSERT_TRUE(input);
  const char* own = kOrchPhase2 ? kPackageBuilds[2] : kOrchGmpEntropy ? kPackageBuilds[1] : kPackageBuilds[0];
  for (const char* build : kPackageBuilds) {
    SCOPED_TRACE(build);
    const auto package = read_hex(std::string("package/") + build + ".zrgz.hex");
    ASSERT_TRUE(package);
    if (std::string(build) == own) {
      const auto written = compress_concurrent(*input, kPackageSegment, false);
      ASSERT_NE(written, nullptr);
      EXPECT_EQ(written->data, *package);
    }
    // Pattern records are known to the phase-2 decoder only.
    if (std::string(build) == kPackageBuilds[2] && !kOrchPhase2) continue;
    EXPECT_EQ(decompress_concurrent(*package), input);
  }
}

}  // namespace
}  // namespace zarvin::golden
