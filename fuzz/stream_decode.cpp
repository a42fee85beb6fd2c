// Fuzz target: decompress_stream and list_stream on arbitrary bytes. Neither may crash,
// read out of bounds or allocate beyond what the format bounds; the sink receives whole
// frames only (its length is always the sum of the first k frames' chunk lengths); a
// stream that decodes also lists, to the same length; a stream that does not list does not
// decode either, and for the same reason unless decoding refuses an earlier frame first.
// Input: control u8 (bit 0: reseal the header CRC, and the descriptor CRC of version 2
// frames, of every frame as the frames are walked, so most inputs get past those checks;
// bit 1: decode on two threads), then the stream.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "common/little_endian.h"
#include "engine/frame_codec.h"
#include "engine/frame_format.h"
#include "engine/v1/frame_format.h"
#include "engine/stream.h"
#include "fuzz/byte_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/seeds.h"
#include "fuzz/shaped_input.h"
#include "orchestrator/package_codec.h"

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

// Writes the CRC of `length` bytes at `at` into the 4 bytes after them.
void seal(Bytes& s, std::size_t at, std::size_t length) {
  zarvin::store_le<std::uint32_t>(&s[at + length], zarvin::chunk_crc32({&s[at], length}));
}

// Walks the frames as their headers describe them; with `reseal`, first writes each
// header's CRC (and a version 2 frame's descriptor CRC). Returns the chunk lengths summed
// over the first k frames, k = 0, 1, ...
std::set<std::uint64_t> walk_frames(Bytes& s, bool reseal) {
  std::set<std::uint64_t> sums = {0};
  std::uint64_t sum = 0;
  std::size_t at = 0;
  for (std::uint64_t frame = 1; at < s.size(); ++frame) {
    const std::size_t avail = std::min(s.size() - at, zarvin::kFramePeekLength);
    if (reseal && avail > zarvin::kFrameVersionOffset) {
      const std::uint8_t version = s[at + zarvin::kFrameVersionOffset];
      if (version == zarvin::kFrameVersion && avail >= zarvin::kFrameHeaderSize) {
        seal(s, at, zarvin::kFrameHeaderCrcOffset);
      } else if (version == zarvin::v1::kFrameVersion && avail >= zarvin::v1::kFrameHeaderSize) {
        seal(s, at, zarvin::v1::kFrameHeaderCrcOffset);
      }
    }
    const auto header = zarvin::peek_frame({&s[at], avail}, frame);
    if (!header) break;
    if (reseal && header->version == zarvin::kFrameVersion) {
      const std::size_t table = zarvin::kDescriptorSize * zarvin::segments_in_chunk(header->chunk_length);
      if (at + zarvin::kFrameHeaderSize + table + zarvin::kDescriptorCrcSize <= s.size()) {
        seal(s, at + zarvin::kFrameHeaderSize, table);
      }
    }
    sum += header->chunk_length;
    sums.insert(sum);
    at += header->frame_length;
  }
  return sums;
}

Bytes compress(const Bytes& input, int level = zarvin::codec::kDefaultLevel) {
  zarvin::MemorySource in(input);
  zarvin::MemorySink out;
  zarvin::StreamCompressOptions options;
  options.threads = 1;
  options.level = level;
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
  // A second segment linked to its first: noise that recurs across the segment boundary.
  {
    Recipe shape;
    shape.noise(1 << 16, 5);
    for (std::size_t n = 1 << 16; n < zarvin::kSegmentLength; n += 1 << 16) shape.run(1 << 16, 0);
    const Bytes recipe = shape.noise(1 << 16, 5).bytes();
    ByteReader in(recipe);
    seeds.add("linked", ByteWriter().u8(0).bytes(compress(zarvin::fuzz::shape_input(in, 1 << 24), 4)).get());
  }
  // Two frames of one stream: the first says it is not the last.
  const zarvin::StreamCompressOptions options;
  Bytes two;
  const Bytes first(100, 1);
  FUZZ_CHECK(zarvin::encode_frame(first, {}, false, options, two).ok());
  FUZZ_CHECK(zarvin::encode_frame(Bytes(50, 2), zarvin::next_position({}, first), true, options, two).ok());
  seeds.add("two-frames", ByteWriter().u8(1).bytes(two).get());
  // A version 1 stream: one package of two segments.
  const Bytes old_input = Recipe().staircase(1 << 19, 0, 30).staircase(1 << 16, 0, 30).noise(1000, 5).bytes();
  const auto package =
      zarvin::encode_package(old_input, zarvin::v1::kSegmentLength, zarvin::PackageOptions{}, nullptr);
  FUZZ_CHECK(package.ok());
  zarvin::v1::FrameHeader old;
  old.chunk_length = static_cast<std::uint32_t>(old_input.size());
  old.frame_length = static_cast<std::uint32_t>(zarvin::v1::kFrameOverhead + package->size());
  old.last = true;
  seeds.add("version-1", ByteWriter().u8(0).bytes(zarvin::v1::write_frame_header(old)).bytes(*package)
                             .u32(zarvin::chunk_crc32(old_input)).get());
  // Forged: a full chunk of formula records (32 MiB restored from about 100 bytes), sealed
  // throughout, its chunk CRC a lie found only once every segment is expanded.
  const std::size_t n = zarvin::kSegmentsPerChunk;
  zarvin::FrameHeader claim;
  claim.last = true;
  claim.chunk_length = zarvin::kChunkLength;
  claim.frame_length = static_cast<std::uint32_t>(zarvin::frame_overhead(zarvin::kChunkLength, true) + 7 * n);
  Bytes forged(zarvin::kFrameHeaderSize + zarvin::kDescriptorSize * n + zarvin::kDescriptorCrcSize);
  const auto head = zarvin::write_frame_header(claim);
  std::copy(head.begin(), head.end(), forged.begin());
  for (std::size_t i = 0; i < n; ++i) {
    zarvin::write_descriptor({{zarvin::codec::Transform::kFormula, 1, zarvin::codec::Coder::kStored}, 7},
                             &forged[zarvin::kFrameHeaderSize + zarvin::kDescriptorSize * i]);
  }
  seal(forged, zarvin::kFrameHeaderSize, zarvin::kDescriptorSize * n);
  ByteWriter tail;
  for (std::size_t i = 0; i < n; ++i) tail.u8(1).u8(0).u8(1).u32(zarvin::kSegmentLength);
  const auto totals = zarvin::write_totals(zarvin::totals_of(claim, 0));
  tail.u32(0).bytes(totals);
  seeds.add("forged-records", ByteWriter().u8(0).bytes(forged).bytes(tail.get()).get());
  seeds.add("forged-claims", ByteWriter().u8(1).bytes(zarvin::kFrameMagic).u8(2).u8(1).u32(0xFFFFFFFF)
                                 .u32(0xFFFFFFFF).bytes(Bytes(24, 0)).get());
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
               d.rfind("corrupt package in frame ", 0) == 0 || d.rfind("corrupt segment in frame ", 0) == 0);
  }
  return 0;
}
