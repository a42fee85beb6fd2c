// Golden segment payloads and packages, with each orchestrator program's segment options:
// each configuration writes the members (and the pattern stage the records) byte for byte
// from their inputs and reads them back, writes its own package byte for byte, and reads
// every package whose payloads it knows.
#include <gtest/gtest.h>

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

Bytes decode_segment(const Bytes& payload, std::size_t expected, const SegmentCodecOptions& options) {
  Bytes out(expected);
  out.resize(zarvin_decompress_segment(payload, out, options));
  return out;
}

class Golden : public ::testing::TestWithParam<PackageBuild> {};

TEST_P(Golden, MembersAndRecordsByteForByte) {
  const SegmentCodecOptions& options = GetParam().options;
  for (const SegmentCase& c : kSegmentCases) {
    if (c.record && !options.pattern_stage) continue;
    SCOPED_TRACE(c.name);
    const Fixture f = load(std::string("segment/") + c.name, ".payload.hex");
    Bytes written(2 * f.input.size());
    written.resize(zarvin_compress_segment(f.input, written, options));
    EXPECT_EQ(written, f.stored);
    EXPECT_EQ(decode_segment(f.stored, f.input.size(), options), f.input);
  }
  if (!options.pattern_stage) return;
  for (const char* name : kDecodeOnlyRecords) {
    SCOPED_TRACE(name);
    const Fixture f = load(std::string("segment/") + name, ".payload.hex");
    EXPECT_EQ(decode_segment(f.stored, f.input.size(), options), f.input);
  }
}

TEST_P(Golden, OwnPackageByteForByteAndEveryKnownOneDecodes) {
  const PackageBuild& own = GetParam();
  const auto input = read_hex("package/input.hex");
  ASSERT_TRUE(input);
  for (const PackageBuild& build : kPackageBuilds) {
    SCOPED_TRACE(build.name);
    const auto package = read_hex(std::string("package/") + build.name + ".zrgz.hex");
    ASSERT_TRUE(package);
    if (build.options == own.options) {
      const auto written = compress_concurrent(*input, kPackageSegment, false, own.options);
      ASSERT_NE(written, nullptr);
      EXPECT_EQ(written->data, *package);
    }
    // Pattern records are known to the pattern stage's decoder only.
    if (build.options.pattern_stage && !own.options.pattern_stage) continue;
    EXPECT_EQ(decompress_concurrent(*package, own.options), input);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, Golden, ::testing::ValuesIn(kPackageBuilds),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) ch = ch == '-' ? '_' : ch;
                           return name;
                         });

}  // namespace
}  // namespace zarvin::golden
