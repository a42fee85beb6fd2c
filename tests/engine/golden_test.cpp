// Golden streams pin the format: every build decodes them to contents regenerated here,
// lists the recipes they were written with, and writes them again byte for byte. A
// changed constant, layout or choice of the codec breaks this test, not a user's files.
// ZARVIN_WRITE_GOLDEN=1 rewrites the files (then docs/zrv-format.md's walk-through of
// ramp.zrv must be read again).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "common/little_endian.h"
#include "engine/frame_format.h"
#include "tests/engine/format_fixtures.h"

namespace zarvin::test {
namespace {

// 40 bytes of a constant step: a formula record regenerates them.
Bytes ramp_contents() {
  Bytes b;
  for (int i = 0; i < 40; ++i) b.push_back(static_cast<std::uint8_t>(7 + 3 * i));
  return b;
}

// One segment of 32-bit counters, one of runs, one that a formula regenerates, and a
// short one of noise: one frame of four kinds.
Bytes one_frame_contents() {
  Bytes b(3 * kSegmentLength);
  for (std::size_t i = 0; i < kSegmentLength / 4; ++i) store_le<std::uint32_t>(&b[4 * i], static_cast<std::uint32_t>(70000 + 3 * i + (i >> 9)));
  for (std::size_t i = 0; i < kSegmentLength; ++i) b[kSegmentLength + i] = static_cast<std::uint8_t>((i >> 12) * 3);
  for (std::size_t i = 0; i < kSegmentLength; ++i) b[2 * kSegmentLength + i] = static_cast<std::uint8_t>(i * 5 + 1);
  const Bytes tail = noise(200, 3);
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

// 16 KiB of 32-bit readings: a slow walk under noise wider than its steps, which a
// smoothed prediction follows better than the last reading (predicted planes).
Bytes series_contents() {
  Bytes b(16 * 1024);
  std::uint32_t rng = 11;
  const auto uniform = [&rng](int spread) {
    rng = rng * 1664525u + 1013904223u;
    return static_cast<int>((rng >> 8) % static_cast<std::uint32_t>(2 * spread + 1)) - spread;
  };
  int level = 250000;
  for (std::size_t i = 0; i < b.size() / 4; ++i) {
    level += uniform(3);
    const int noise = uniform(20) + uniform(20) + uniform(20) + uniform(20);
    store_le<std::uint32_t>(&b[4 * i], static_cast<std::uint32_t>(level + noise));
  }
  return b;
}

const Golden kGoldens[] = {
    {"empty.zrv", [] { return Bytes{}; }, 1},
    {"ramp.zrv", ramp_contents, 1},
    {"one_frame.zrv", one_frame_contents, 1},
    {"three_frames.zrv", [] { return three_frames_contents(kSegmentLength); }, 3},
    {"series.zrv", series_contents, 1},
};

std::string path_of(const char* file) { return std::string(ZARVIN_GOLDEN_DIR) + "/" + file; }

std::string recipes_of(const Bytes& stream) {
  MemorySource in(stream);
  std::string out;
  const Status s = list_stream(in, [&out](const FrameInfo& f) {
    for (const SegmentInfo& seg : f.segments) {
      out += std::string(codec::transform_name(seg.recipe.transform)) + "/" + std::to_string(seg.recipe.stride) + "/" +
             codec::coder_name(seg.recipe.coder) + " ";
    }
    out += "| ";
    return Status();
  });
  return s ? out : s.message();
}

TEST(Golden, DecodesToItsContentsAndIsWrittenAgain) {
  const char* write = std::getenv("ZARVIN_WRITE_GOLDEN");
  for (const Golden& g : kGoldens) {
    SCOPED_TRACE(g.file);
    const Bytes contents = g.contents();
    const Result<Bytes> written = compress_bytes(contents);
    ASSERT_TRUE(written) << written.status().message();
    if (write != nullptr && std::string(write) == "1") {
      std::ofstream(path_of(g.file), std::ios::binary)
          .write(reinterpret_cast<const char*>(written->data()), static_cast<std::streamsize>(written->size()));
      std::printf("%s: %zu bytes: %s\n", g.file, written->size(), recipes_of(*written).c_str());
    }
    const Bytes golden = read_file(path_of(g.file));
    ASSERT_FALSE(golden.empty()) << "missing " << path_of(g.file);
    EXPECT_TRUE(*written == golden) << "the writer no longer writes " << g.file << " (" << recipes_of(*written)
                                    << "; the file has " << recipes_of(golden) << ")";
    expect_decodes_to(golden, contents, g.frames);
  }
}

}  // namespace
}  // namespace zarvin::test
