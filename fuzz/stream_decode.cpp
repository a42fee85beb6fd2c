// Fuzz target: decompress_stream and list_stream on arbitrary bytes. Neither may crash,
// read out of bounds or allocate beyond what the format bounds; the sink receives whole
// frames only (its length is always the sum of the first k frames' chunk lengths); a
// stream that decodes also lists, to the same length; a stream that does not list does not
// decode either, and for the same reason unless decoding refuses an earlier frame first.
// Input: control u8 (bit 0: reseal the header CRC of every frame as the frames are walked,
// so most inputs get past rule 4; bit 1: decode on two threads), then the stream.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "common/little_endian.h"
#include "engine/frame_format.h"
#include "engine/stream.h"
#include "fuzz/byte_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/seeds.h"
#include "fuzz/shaped_input.h"

namespace {

using zarvin::fuzz::ByteReader;
using zarvin::fuzz::ByteWriter;
using zarvin::fuzz::Recipe;
using Bytes = std::vector<std::uint8_t>;

// Keeps the length of what it is given, not the bytes: a forged stream of pattern records
// may honestly restore far more than a fuzzer's memory limit.
class CountingSink final : public zarvin::ByteSink {
 public:
  zarvin::Status write(std::span<const std::uint8_t> bytes) override {
    size += bytes.size();
    return {};
  }
  std::uint64_t size = 0;
};

// Walks the frames as their headers describe them; with `reseal`, first writes each
// header's CRC. Returns the chunk lengths summed over the first k frames, k = 0, 1, ...
std::set<std::uint64_t> walk_frames(Bytes& s, bool reseal) {
  std::set<std::uint64_t> sums = {0};
  std::uint64_t sum = 0;
  std::size_t at = 0;
  for (std::uint64_t frame = 1; at < s.size(); ++frame) {
    const std::size_t avail = std::min(s.size() - at, zarvin::kFrameHeaderSize);
    if (reseal && avail == zarvin::kFrameHeaderSize) {
      zarvin::store_le<std::uint32_t>(&s[at + zarvin::kFrameHeaderCrcOffset],
                                      zarvin::chunk_crc32({&s[at], zarvin::kFrameHeaderCrcOffset}));
    }
    const auto header = zarvin::read_frame_header({&s[at], avail}, frame);
    if (!header) break;
    sum += header->chunk_length;
    sums.insert(sum);
    at += header->frame_length;
  }
  return sums;
}

Bytes compress(const Bytes& input) {
  zarvin::MemorySource in(input);
  zarvin::MemorySink out;
  zarvin::StreamCompressOptions options;
  options.engine = zarvin::DeflateEngine::kZlibExact;
  options.threads = 1;
  if (!zarvin::compress_stream(in, out, options)) return {};
  return std::move(out.bytes());
}

void write_seeds(zarvin::fuzz::SeedWriter& seeds) {
  const std::vector<std::uint8_t> cycle8 = {1, 2, 3, 5, 8, 13, 21, 34};
  const std::vector<std::pair<const char*, Recipe>> inputs = {
      {"empty", Recipe()},
      {"one-byte", Recipe().run(1, 7)},
      {"mixed", Recipe().staircase(3000, 0, 30).walk(3000, 1, 2, 5).noise(2000, 4).run(1500, 0)},
      {"formulas", Recipe().ramp(2048, 0, 7).fibonacci(2048, 1, 1).cycle(2048, cycle8).noise(1024, 9)},
      {"segments", Recipe().noise(1 << 18, 3).ramp(1 << 19, 1, 3).staircase(1 << 19, 0, 1024).run(1 << 18, 9)},
  };
  Bytes joined;
  for (const auto& [name, recipe] : inputs) {
    const Bytes bytes = recipe.bytes();
    ByteReader in(bytes);
    const Bytes stream = compress(zarvin::fuzz::shape_input(in, 1 << 21));
    seeds.add(name, ByteWriter().u8(0).bytes(stream).get());
    joined.insert(joined.end(), stream.begin(), stream.end());
  }
  seeds.add("concatenated", ByteWriter().u8(0).bytes(joined).get());
  // A stream whose first frame says it is not the last: two frames of one stream.
  Bytes two = compress(Bytes(100, 1));
  two[zarvin::kFrameFlagsOffset] = 0;
  const Bytes second = compress(Bytes(50, 2));
  two.insert(two.end(), second.begin(), second.end());
  seeds.add("two-frames", ByteWriter().u8(1).bytes(two).get());
  // Forged: a full chunk of formula records (32 MiB restored from about 1 KiB).
  ByteWriter forged;
  const std::size_t n = zarvin::kSegmentsPerChunk;
  const std::size_t package = zarvin::kPackageHeaderSize + 5 * n + 7 * n;
  forged.u8(1).bytes(zarvin::kFrameMagic).u8(1).u8(zarvin::kFrameFlagLast).u32(zarvin::kChunkLength);
  forged.u32(zarvin::kFrameOverhead + package).u32(0);
  forged.u32(zarvin::kPackageMagic).u16(1).u64(zarvin::kChunkLength).u16(512).u16(n);
  for (std::size_t i = 0; i < n; ++i) forged.u8(zarvin::SEGMENT_ZARVIN);
  for (std::size_t i = 0; i < n; ++i) forged.u32(7);
  for (std::size_t i = 0; i < n; ++i) forged.u8(1).u8(0).u8(1).u32(zarvin::kSegmentLength);
  forged.u32(0);
  seeds.add("forged-records", forged.get());
  seeds.add("forged-claims",
            ByteWriter().u8(1).bytes(zarvin::kFrameMagic).u8(1).u8(1).u32(0xFFFFFFFF).u32(0xFFFFFFFF).u32(0).get());
  seeds.add("foreign", ByteWriter().u8(0).u32(0x5A47525A).u16(1).u64(0).get());
}

}  // namespace

ZARVIN_FUZZ_SEEDS(write_seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in({data, size});
  const std::uint8_t control = in.u8();
  const auto rest = in.rest();
  Bytes stream(rest.begin(), rest.end());
  const std::set<std::uint64_t> frame_sums = walk_frames(stream, (control & 1) != 0);

  zarvin::MemorySource source(stream);
  CountingSink sink;
  zarvin::StreamDecompressOptions options;
  options.threads = (control & 2) != 0 ? 2 : 1;
  const zarvin::Status decoded = zarvin::decompress_stream(source, sink, options);
  FUZZ_CHECK(frame_sums.count(sink.size) == 1);
  if (!decoded) FUZZ_CHECK(!decoded.message().empty());

  zarvin::MemorySource again(stream);
  const zarvin::Result<zarvin::StreamInfo> listed = zarvin::list_stream(again);
  if (decoded) {
    FUZZ_CHECK(listed.ok());
    FUZZ_CHECK(listed->original_size == sink.size);
    FUZZ_CHECK(listed->compressed_size == stream.size());
  }
  if (!listed) {
    // The decoder meets the same first fault, unless a frame before it fails a check only
    // decoding makes.
    FUZZ_CHECK(!decoded.ok());
    const std::string& d = decoded.message();
    FUZZ_CHECK(d == listed.status().message() || d.rfind("checksum mismatch in frame ", 0) == 0 ||
               d.rfind("corrupt package in frame ", 0) == 0);
  }
  return 0;
}
