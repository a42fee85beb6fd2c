// Every way a version 1 stream is refused, each from a small fixture: the decoder's reason and code,
// nothing of a refused frame in the sink, and the same reason from list_stream where the
// fault is in what it reads.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/little_endian.h"
#include "engine/v1/frame_format.h"
#include "tests/engine/format_fixtures.h"
#include "tests/engine/v1_writer.h"

namespace zarvin::v1 {
namespace {

using namespace zarvin::test;

// Sets header field bytes of the frame at `at` and seals the header again with its CRC.
void reseal(Bytes& s, std::size_t at = 0) {
  // The CRC covers the header bytes in front of its own field, so this has to run after the last
  // change to them. Without it a planted fault would end as a header checksum mismatch.
  store_le<std::uint32_t>(&s[at + kFrameHeaderCrcOffset], chunk_crc32({&s[at], kFrameHeaderCrcOffset}));
}

Bytes stream_of(const Bytes& input) {
  Result<Bytes> s = v1_stream_of(input);
  EXPECT_TRUE(s);
  // EXPECT_TRUE records a failure but does not return, so a failed result must not be dereferenced
  // here.
  return s ? *s : Bytes{};
}

const Bytes& noise_input() {
  static const Bytes input = noise(1000, 2);
  return input;
}

// The stream of noise_input(): one frame, one stored segment.
Bytes stored_frame() {
  // Built once, then returned by value, so each case damages a copy of its own and cannot spoil
  // the next one.
  static const Bytes frame = stream_of(noise_input());
  return frame;
}

// Code and reason are compared exactly, so a reworded message in the decoder needs a change here
// too.
struct Refusal {
  const char* name;
  std::function<Bytes()> make;
  StatusCode code;
  std::string reason;
  bool listed;             // list_stream sees the fault too
  std::size_t good_bytes;  // what reaches the sink before the refusal
};

TEST(Version1Refusal, EveryFaultHasItsReason) {
  const std::size_t pkg = kFrameHeaderSize;  // where the package starts
  // Bytes from pkg onward lie outside the header's CRC and are changed without resealing. A header
  // field is resealed where its own check is the subject; otherwise the answer would be the
  // checksum mismatch.
  const std::vector<Refusal> cases = {
      {"empty input", [] { return Bytes{}; }, StatusCode::kCorrupt, "not a .zrv stream", true, 0},
      {"wrong magic",
       [] {
         Bytes s = stored_frame();
         // No reseal: the magic has to be refused before the header's checksum is looked at.
         s[0] = 'X';
         return s;
       },
       StatusCode::kCorrupt, "not a .zrv stream", true, 0},
      {"another format", [] { return Bytes{0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 2, 3}; }, StatusCode::kCorrupt,
       "not a .zrv stream", true, 0},
      {"cut in the magic", [] { return Bytes{'Z', 'R', 'V'}; }, StatusCode::kTruncated, "truncated", true, 0},
      {"cut in the header",
       [] {
         Bytes s = stored_frame();
         s.resize(kFrameHeaderSize - 1);
         return s;
       },
       StatusCode::kTruncated, "truncated", true, 0},
      {"unknown version",
       [] {
         Bytes s = stored_frame();
         s[kFrameVersionOffset] = 3;
         reseal(s);
         return s;
       },
       StatusCode::kUnsupported, "unsupported version 3", true, 0},
      {"unknown flags",
       [] {
         Bytes s = stored_frame();
         s[kFrameFlagsOffset] = 0x80;
         reseal(s);
         return s;
       },
       StatusCode::kUnsupported, "unsupported flags", true, 0},
      {"header bit flipped",
       [] {
         Bytes s = stored_frame();
         // Left unsealed, so that the stale CRC is the fault found, before the changed length is
         // judged.
         s[kFrameChunkLengthOffset] ^= 0x04;
         return s;
       },
       StatusCode::kCorrupt, "header checksum mismatch in frame 1", true, 0},
      {"chunk over the maximum",
       [] {
         Bytes s = stored_frame();
         store_le<std::uint32_t>(&s[kFrameChunkLengthOffset], kChunkLength + 1);
         // Both lengths are wrong, and the expected reason fixes the order: the chunk length, one
         // byte over the limit, is judged first.
         store_le<std::uint32_t>(&s[kFrameLengthOffset], 0xFFFFFFFF);
         reseal(s);
         return s;
       },
       StatusCode::kTooLarge, "chunk over the format's maximum in frame 1", true, 0},
      {"frame longer than its chunk allows",
       [] {
         Bytes s = stored_frame();
         // The answer must be corrupt and not truncated, though the stream is far shorter than the
         // length claimed here.
         store_le<std::uint32_t>(&s[kFrameLengthOffset], 0x7FFFFFFF);
         reseal(s);
         return s;
       },
       StatusCode::kCorrupt, "frame length does not fit its chunk in frame 1", true, 0},
      {"frame shorter than its tables",
       [] {
         Bytes s = stored_frame();
         // Room for the package header but not for the table after it, which needs five bytes for
         // the one segment: its kind and a 32-bit payload size.
         store_le<std::uint32_t>(&s[kFrameLengthOffset], kFrameOverhead + kPackageHeaderSize);
         reseal(s);
         return s;
       },
       StatusCode::kCorrupt, "frame length does not fit its chunk in frame 1", true, 0},
      {"cut in the package",
       [] {
         Bytes s = stored_frame();
         s.erase(s.end() - 100, s.end());
         return s;
       },
       StatusCode::kTruncated, "truncated", true, 0},
      {"a full chunk claimed, then a few bytes",
       [] {
         Bytes s = stored_frame();
         FrameHeader h;
         h.chunk_length = kChunkLength;
         h.frame_length = static_cast<std::uint32_t>(kMaxFrameLength);
         h.last = true;
         const auto head = write_frame_header(h);
         s.assign(head.begin(), head.end());
         // The zeros are no package, yet the reason is truncation: a frame with too few bytes is
         // refused for that before its content is judged.
         s.resize(s.size() + 100, 0);
         return s;
       },
       StatusCode::kTruncated, "truncated", true, 0},
      {"cut in the trailer",
       [] {
         Bytes s = stored_frame();
         s.pop_back();
         return s;
       },
       StatusCode::kTruncated, "truncated", true, 0},
      {"package claims another length",
       [pkg] {
         Bytes s = stored_frame();
         store_le<std::uint64_t>(&s[pkg + 6], 999);
         return s;
       },
       StatusCode::kCorrupt, "package disagrees with frame 1", true, 0},
      {"package with another segment length",
       [pkg] {
         Bytes s = stored_frame();
         store_le<std::uint16_t>(&s[pkg + 14], 256);
         return s;
       },
       StatusCode::kCorrupt, "package disagrees with frame 1", true, 0},
      {"package of another magic",
       [pkg] {
         Bytes s = stored_frame();
         s[pkg] ^= 0x20;
         return s;
       },
       StatusCode::kCorrupt, "package disagrees with frame 1", true, 0},
      {"payload sizes that do not fill the package",
       [pkg] {
         Bytes s = stored_frame();
         // The size sits after the segment's kind byte. With 999 in place of 1000, one byte of the
         // package belongs to no segment.
         store_le<std::uint32_t>(&s[pkg + kPackageHeaderSize + 1], 999);
         return s;
       },
       StatusCode::kCorrupt, "package disagrees with frame 1", true, 0},
      {"stored byte flipped",
       [] {
         Bytes s = stored_frame();
         // Ten bytes back from the trailer is inside the stored payload, where a changed byte
         // breaks no structure; the chunk's checksum is what catches it.
         s[s.size() - kFrameTrailerSize - 10] ^= 0x10;
         return s;
       },
       StatusCode::kCorrupt, "checksum mismatch in frame 1", false, 0},
      {"checksum flipped",
       [] {
         Bytes s = stored_frame();
         s.back() ^= 0x80;
         return s;
       },
       StatusCode::kCorrupt, "checksum mismatch in frame 1", false, 0},
      {"checksum mismatch in a later frame",
       [] {
         // The first copy keeps its last-frame flag, so this also shows that a further frame may
         // follow a flagged one. Its 1000 bytes have reached the sink by the time frame 2 fails.
         Bytes s = concat(stored_frame(), stored_frame());
         s[s.size() - 1] ^= 0x01;
         return s;
       },
       StatusCode::kCorrupt, "checksum mismatch in frame 2", false, 1000},
      {"stream cut after a frame that is not its last",
       [] {
         Bytes s = stored_frame();
         s[kFrameFlagsOffset] &= static_cast<std::uint8_t>(~kFrameFlagLast);
         reseal(s);
         return s;
       },
       StatusCode::kTruncated, "truncated", true, 1000},
      {"trailing bytes",
       [] {
         const char text[] = "more";
         Bytes s = stored_frame();
         // Four bytes, leaving out the terminating zero of the literal.
         s.insert(s.end(), text, text + 4);
         return s;
       },
       StatusCode::kCorrupt, "trailing bytes after frame 1 are not a frame", true, 1000},
      {"trailing zero bytes",
       [] {
         Bytes s = stored_frame();
         s.resize(s.size() + 64, 0);
         return s;
       },
       StatusCode::kCorrupt, "trailing bytes after frame 1 are not a frame", true, 1000},
      {"a second frame cut short",
       [] {
         Bytes s = concat(stored_frame(), stored_frame());
         // Half of the doubled stream is the whole first frame, so 20 bytes of the second are
         // left.
         s.resize(s.size() / 2 + 20);
         return s;
       },
       StatusCode::kTruncated, "truncated", true, 1000},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stream = c.make();
    MemorySource in(stream);
    MemorySink out;
    StreamDecompressOptions options;
    options.threads = 1;
    const Status s = decompress_stream(in, out, options);
    EXPECT_EQ(s.code(), c.code);
    EXPECT_EQ(s.message(), c.reason);
    // This must stop the test on a mismatch: std::equal below takes no end for noise_input() and
    // would read past its 1000 bytes if the sink held more.
    ASSERT_EQ(out.bytes().size(), c.good_bytes);
    EXPECT_TRUE(std::equal(out.bytes().begin(), out.bytes().end(), noise_input().begin()));

    MemorySource listed(stream);
    const Result<StreamInfo> info = list_stream(listed);
    if (c.listed) {
      EXPECT_EQ(info.status().code(), c.code);
      EXPECT_EQ(info.status().message(), c.reason);
    } else {
      // Listing does not check decoded bytes against the trailer, so a fault that only the
      // checksum shows must leave it successful.
      EXPECT_TRUE(info.ok()) << info.status().message();
    }
  }
}

TEST(Version1Refusal, DeflateDataFlippedIsNeverOtherBytes) {
  // Runs and a ramp deflate well: a flipped bit inside a member either breaks the package
  // or changes the bytes, and then the checksum refuses them.
  const Bytes input = mixed(3 * 4096, 8);
  const Bytes good = stream_of(input);
  // The input of 12288 bytes is less than one segment, so the table is 5 * 1 bytes. The flips
  // leave out the first 12 bytes after that table and the last 8 before the trailer.
  expect_flips_never_other_bytes(good, input, kFrameHeaderSize + kPackageHeaderSize + 5 * 1 + 12,
                                 good.size() - kFrameTrailerSize - 8);
}

}  // namespace
}  // namespace zarvin::v1
