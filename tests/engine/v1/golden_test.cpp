// Version 1 golden streams: every build decodes them to contents regenerated here, and
// the version 1 writer of the tests (zlib-exact packages) writes them again byte for byte.
// Nothing writes version 1 any more: these files never change.
#include <gtest/gtest.h>

#include <string>

#include "engine/v1/frame_format.h"
#include "tests/engine/format_fixtures.h"
#include "tests/engine/v1_writer.h"

namespace zarvin::v1 {
namespace {

using namespace zarvin::test;

// One segment of runs (a chain), one that a formula regenerates (a pattern record), and a
// short one of noise (stored): one frame of three kinds.
Bytes one_frame_contents() {
  Bytes b(2 * kSegmentLength);
  for (std::size_t i = 0; i < kSegmentLength; ++i) b[i] = static_cast<std::uint8_t>((i >> 12) * 3);
  for (std::size_t i = 0; i < kSegmentLength; ++i) b[kSegmentLength + i] = static_cast<std::uint8_t>(i * 5 + 1);
  const Bytes tail = noise(200, 3);
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

Bytes hello_contents() { return {'h', 'e', 'l', 'l', 'o'}; }

const Golden kGoldens[] = {
    {"empty.zrv", [] { return Bytes{}; }, 1},
    {"hello.zrv", hello_contents, 1},
    {"one_frame.zrv", one_frame_contents, 1},
    {"three_frames.zrv", [] { return three_frames_contents(kSegmentLength); }, 3},  // the third deflated
};

std::string path_of(const char* file) { return std::string(ZARVIN_GOLDEN_DIR) + "/v1/" + file; }

TEST(Version1Golden, DecodesToItsContentsAndIsWrittenAgain) {
  for (const Golden& g : kGoldens) {
    SCOPED_TRACE(g.file);
    const Bytes contents = g.contents();
    const Result<Bytes> written = v1_stream_of(contents);
    ASSERT_TRUE(written) << written.status().message();
    const Bytes golden = read_file(path_of(g.file));
    ASSERT_FALSE(golden.empty()) << "missing " << path_of(g.file);
    EXPECT_TRUE(*written == golden) << "the version 1 writer no longer writes " << g.file;
    expect_decodes_to(golden, contents, g.frames);
  }
}

std::vector<SegmentKind> kinds_of(const FrameInfo& f) {
  std::vector<SegmentKind> kinds;
  for (const SegmentInfo& s : f.segments) kinds.push_back(s.kind);
  return kinds;
}

TEST(Version1Golden, ListShowsEveryKindOfSegment) {
  using K = SegmentKind;
  const Bytes one = read_file(path_of("one_frame.zrv"));
  MemorySource one_in(one);
  const Result<StreamInfo> a = list_stream(one_in);
  ASSERT_TRUE(a);
  ASSERT_EQ(a->frames.size(), 1u);
  EXPECT_EQ(kinds_of(a->frames[0]), (std::vector<K>{K::kChain, K::kFormula, K::kRaw}));
  EXPECT_EQ(a->frames[0].segments[2].stored_length, 200u);
  EXPECT_EQ(a->frames[0].segments[2].offset, 2 * kSegmentLength);

  const Bytes three = read_file(path_of("three_frames.zrv"));
  MemorySource three_in(three);
  const Result<StreamInfo> b = list_stream(three_in);
  ASSERT_TRUE(b);
  ASSERT_EQ(b->frames.size(), 3u);
  for (std::size_t f = 0; f < 2; ++f) {
    ASSERT_EQ(b->frames[f].segments.size(), kSegmentsPerChunk);
    for (std::size_t i = 0; i < kSegmentsPerChunk; ++i) {
      EXPECT_EQ(b->frames[f].segments[i].kind, i % 2 == 0 ? K::kFormula : K::kChain) << f << " " << i;
    }
  }
  EXPECT_EQ(kinds_of(b->frames[2]), std::vector<K>{K::kDeflate});
  // Only the third frame ends its stream.
  const std::size_t second = b->frames[0].stored_size, third = second + b->frames[1].stored_size;
  EXPECT_EQ(three[kFrameFlagsOffset], 0);
  EXPECT_EQ(three[second + kFrameFlagsOffset], 0);
  EXPECT_EQ(three[third + kFrameFlagsOffset], kFrameFlagLast);
  EXPECT_EQ(b->original_size, 2 * kChunkLength + 1000);
}

}  // namespace
}  // namespace zarvin::v1
