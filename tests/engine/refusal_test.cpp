// Every way a stream is refused, each from a small fixture: the decoder's reason and code,
// nothing of a refused frame in the sink, and the same reason from list_stream where the
// fault is in what it reads. Rows sit at the bounds of every length a frame may claim.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/little_endian.h"
#include "engine/frame_format.h"
#include "tests/engine/format_fixtures.h"
#include "tests/engine/stream_fixtures.h"
#include "tests/engine/v1_writer.h"

namespace zarvin::test {
namespace {

// Seals the header of the frame at `at` again with its CRC.
void reseal(Bytes& s, std::size_t at = 0) {
  // The CRC covers the bytes from the start of the header up to its own field, so call this after
  // the edit. An edited header sealed this way carries a matching checksum, and the refusal has to
  // come from the edited field itself.
  store_le<std::uint32_t>(&s[at + kFrameHeaderCrcOffset], chunk_crc32({&s[at], kFrameHeaderCrcOffset}));
}

// Seals the descriptors of a one-segment frame at `at` again with their CRC.
void reseal_descriptors(Bytes& s, std::size_t at = 0) {
  // With one descriptor its CRC lies directly behind it, at kDescriptorSize past the header. A
  // second descriptor would sit where this writes.
  store_le<std::uint32_t>(&s[at + kFrameHeaderSize + kDescriptorSize],
                          chunk_crc32({&s[at + kFrameHeaderSize], kDescriptorSize}));
}

// A stream of small frames, one per chunk, each encoded on its own from `first` on; the
// last has the flag `last`.
Bytes frames_of(const std::vector<Bytes>& chunks, bool last = true) {
  // encode_frame appends to `out`, so the frames end up back to back as one stream.
  Bytes out;
  FramePosition position;
  const StreamCompressOptions options;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value. With three chunks and `last` true, i = 2 alone gets the flag; with `last` false no
    // frame does, and the stream reads as cut at a frame boundary.
    EXPECT_TRUE(encode_frame(chunks[i], position, last && i + 1 == chunks.size(), options, out));
    // The next frame records its place from the chunks before it, so the position moves on only
    // after this chunk is encoded with the old one.
    position = next_position(position, chunks[i]);
  }
  return out;
}

// Noise of 1000, 200 and 300 bytes, made once and shared by reference. The tables count on these
// lengths: a refusal in the second frame leaves 1000 good bytes, one in the third 1200. `i` must
// be below 3.
const Bytes& chunk(std::size_t i) {
  static const std::vector<Bytes> chunks = {noise(1000, 2), noise(200, 3), noise(300, 4)};
  return chunks[i];
}

// The stream of chunk(0): one frame of one stored segment, 1000 bytes long.
const Bytes& stored_frame() {
  // Built once and never changed: the rows edit copies of it, so their order does not matter.
  static const Bytes frame = frames_of({chunk(0)});
  return frame;
}

// Where the frame of chunk(i) starts and ends in a stream of chunks 0..2.
std::size_t frame_length(std::size_t i, bool last) { return frame_overhead(chunk(i).size(), last) + chunk(i).size(); }

// Right for a frame with a single descriptor; each further one would move the payload back.
constexpr std::size_t kPayload = kFrameHeaderSize + kDescriptorSize + kDescriptorCrcSize;  // of stored_frame()
constexpr std::size_t kDescriptor = kFrameHeaderSize;

// One row of a table: how to build a faulty stream, and what decoder and lister must answer to it.
// expect_refusals() runs the rows.
struct Refusal {
  const char* name;
  // Called when the row is run, after the function that made the table has returned, so its
  // lambdas capture local values by copy.
  std::function<Bytes()> make;
  StatusCode code;
  // The whole message, or its beginning if it ends in a space, for messages that go on with a
  // coder's own text. A prefix works only where `listed` is false, because the lister's message is
  // compared whole. It must not be empty.
  std::string reason;
  bool listed;             // list_stream sees the fault too
  // A multiple of whole chunks: a frame that is refused gives no byte, even if the fault lies in
  // its totals behind a good payload.
  std::size_t good_bytes;  // what reaches the sink before the refusal
};

// Works on a copy, so the shared fixture stays whole for the next row.
Bytes edited(const Bytes& s, const std::function<void(Bytes&)>& edit) {
  Bytes copy = s;
  edit(copy);
  return copy;
}

// The header fields of stored_frame() set to `chunk_length` and `frame_length`, sealed.
Bytes claiming(std::uint32_t chunk_length, std::uint64_t frame_length) {
  // Only the header changes; descriptor and payload still describe 1000 stored bytes. A claim that
  // passes the header's checks therefore fails later, at the descriptors or at the end of the
  // input.
  return edited(stored_frame(), [&](Bytes& s) {
    store_le<std::uint32_t>(&s[kFrameChunkLengthOffset], chunk_length);
    store_le<std::uint32_t>(&s[kFrameLengthOffset], static_cast<std::uint32_t>(frame_length));
    reseal(s);
  });
}

// stored_frame()'s descriptor byte `field` set to `value`, sealed.
Bytes with_descriptor(std::size_t field, std::uint8_t value) {
  // `field` is an offset within the descriptor. The header needs no new seal, as its CRC ends
  // before the descriptors.
  return edited(stored_frame(), [&](Bytes& s) {
    s[kDescriptor + field] = value;
    reseal_descriptors(s);
  });
}

std::vector<Refusal> header_cases() {
  // `least` is a frame with no stored bytes and `most` one with its 1000 bytes stored as they are.
  // The rows try least - 1 and most + 1, which the header alone refuses, and `least` itself, which
  // passes the header and then fails because the descriptor still claims 1000 bytes.
  const std::uint64_t least = frame_overhead(1000, true), most = frame_length_bound(1000, true);
  return {
      {"empty input", [] { return Bytes{}; }, StatusCode::kCorrupt, "not a .zrv stream", true, 0},
      {"wrong magic", [] { return edited(stored_frame(), [](Bytes& s) { s[0] = 'X'; }); }, StatusCode::kCorrupt,
       "not a .zrv stream", true, 0},
      {"cut in the magic", [] { return Bytes{'Z', 'R', 'V'}; }, StatusCode::kTruncated, "truncated", true, 0},
      {"cut before the version", [] { return Bytes{'Z', 'R', 'V', 'F'}; }, StatusCode::kTruncated, "truncated", true,
       0},
      {"cut in the header", [] { return Bytes(stored_frame().begin(), stored_frame().begin() + kFrameHeaderSize - 1); },
       StatusCode::kTruncated, "truncated", true, 0},
      {"unknown version",
       [] {
         return edited(stored_frame(), [](Bytes& s) {
           // Version 1 is readable too, as the version 1 rows of stream_cases() show, so the
           // unknown number has to be beyond the current one.
           s[kFrameVersionOffset] = 3;
           reseal(s);
         });
       },
       StatusCode::kUnsupported, "unsupported version 3", true, 0},
      {"unknown flags",
       [] {
         return edited(stored_frame(), [](Bytes& s) {
           // Or-ed in, so the flags the frame already has stay set and the unknown bit is the one
           // difference.
           s[kFrameFlagsOffset] |= 0x80;
           reseal(s);
         });
       },
       StatusCode::kUnsupported, "unsupported flags", true, 0},
      {"header bit flipped", [] { return edited(stored_frame(), [](Bytes& s) { s[kFrameIndexOffset] ^= 1; }); },
       StatusCode::kCorrupt, "header checksum mismatch in frame 1", true, 0},
      {"chunk one over the maximum", [] { return claiming(kChunkLength + 1, kMaxFrameLength); }, StatusCode::kTooLarge,
       "chunk over the format's maximum in frame 1", true, 0},
      {"chunk at the maximum, then a few bytes", [] { return claiming(kChunkLength, kMaxFrameLength); },
       StatusCode::kTruncated, "truncated", true, 0},
      {"frame one over its bound", [most] { return claiming(1000, most + 1); }, StatusCode::kCorrupt,
       "frame length does not fit its chunk in frame 1", true, 0},
      {"frame one under its least", [least] { return claiming(1000, least - 1); }, StatusCode::kCorrupt,
       "frame length does not fit its chunk in frame 1", true, 0},
      {"frame at its least", [least] { return claiming(1000, least); }, StatusCode::kCorrupt,
       "segment lengths do not fill the frame in frame 1", true, 0},
      {"cut in a payload", [] { return Bytes(stored_frame().begin(), stored_frame().end() - 100); },
       StatusCode::kTruncated, "truncated", true, 0},
      {"cut in the totals", [] { return Bytes(stored_frame().begin(), stored_frame().end() - 1); },
       StatusCode::kTruncated, "truncated", true, 0},
  };
}

std::vector<Refusal> descriptor_cases() {
  using codec::Coder;
  using codec::Transform;
  // Apart from the first row and the last, the descriptors are sealed again after the edit;
  // without that they would stop at the descriptor checksum and never reach the check they are
  // for.
  return {
      {"descriptor flipped", [] { return edited(stored_frame(), [](Bytes& s) { s[kDescriptor + 4] ^= 1; }); },
       StatusCode::kCorrupt, "descriptor checksum mismatch in frame 1", true, 0},
      {"unknown transform", [] { return with_descriptor(kDescriptorTransformOffset, 200); }, StatusCode::kUnsupported,
       "unknown segment transform 200 in frame 1 (segment 1)", true, 0},
      {"unknown coder", [] { return with_descriptor(kDescriptorCoderOffset, 4); }, StatusCode::kUnsupported,
       "unknown segment coder 4 in frame 1 (segment 1)", true, 0},
      {"a frame's first segment linked to one before it",
       [] { return with_descriptor(kDescriptorCoderOffset, static_cast<std::uint8_t>(Coder::kZstdLinked)); },
       StatusCode::kCorrupt, "linked segment first in its frame in frame 1 (segment 1)", true, 0},
      {"a stride the transform does not take",
       [] {
         // Two edits, two seals: with_descriptor() seals the transform, and changing the parameter
         // after it breaks that seal again.
         return edited(with_descriptor(kDescriptorTransformOffset, static_cast<std::uint8_t>(Transform::kLaneDelta)),
                       [](Bytes& s) {
                         s[kDescriptor + kDescriptorParameterOffset] = 1;
                         reseal_descriptors(s);
                       });
       },
       StatusCode::kCorrupt, "segment transform lane-delta with stride 1 in frame 1 (segment 1)", true, 0},
      {"a predictor byte with bits the format does not define",
       [] {
         return edited(with_descriptor(kDescriptorTransformOffset, static_cast<std::uint8_t>(Transform::kPredictedPlanes)),
                       [](Bytes& s) {
                         // 0x42 is 4 * 16 + 2 = 66, the number the message prints as the stride.
                         s[kDescriptor + kDescriptorParameterOffset] = 0x42;
                         reseal_descriptors(s);
                       });
       },
       StatusCode::kCorrupt, "segment transform predicted-planes with stride 66 in frame 1 (segment 1)", true, 0},
      {"stored length one over its segment",
       [] {
         return edited(stored_frame(), [](Bytes& t) {
           // The segment restores to 1000 bytes, so 1001 is the first stored length that is too
           // long for it.
           store_le<std::uint32_t>(&t[kDescriptor + kDescriptorStoredLengthOffset], 1001);
           reseal_descriptors(t);
         });
       },
       StatusCode::kCorrupt, "segment longer than its bytes in frame 1", true, 0},
      {"stored lengths short of the frame",
       [] {
         return edited(stored_frame(), [](Bytes& s) {
           // 999 is a fine length for the segment taken alone, but the frame has 1000 payload
           // bytes, so one byte would belong to no segment.
           store_le<std::uint32_t>(&s[kDescriptor + kDescriptorStoredLengthOffset], 999);
           reseal_descriptors(s);
         });
       },
       StatusCode::kCorrupt, "segment lengths do not fill the frame in frame 1", true, 0},
      {"a payload its coder does not take",
       [] { return with_descriptor(kDescriptorCoderOffset, static_cast<std::uint8_t>(Coder::kZstd)); },
       StatusCode::kCorrupt, "corrupt segment in frame 1 (segment 1: ", false, 0},
      {"stored byte flipped", [] { return edited(stored_frame(), [](Bytes& s) { s[kPayload + 10] ^= 0x10; }); },
       StatusCode::kCorrupt, "checksum mismatch in frame 1", false, 0},
  };
}

std::vector<Refusal> totals_cases() {
  // The totals are the last bytes of the frame, with the chunk's checksum directly before them;
  // that is why the first row subtracts kChunkCrcSize.
  const std::size_t totals = stored_frame().size() - kTotalsSize;
  const auto change = [totals](std::size_t field) {
    // The outer lambda outlives this function and copies `totals` and `field`. The inner one may
    // take them by reference, because edited() calls it before returning. Flipping a bit with ^ 1
    // changes the byte whatever it held.
    return [totals, field] { return edited(stored_frame(), [&](Bytes& s) { s[totals + field] ^= 1; }); };
  };
  return {
      {"chunk checksum flipped",
       [totals] { return edited(stored_frame(), [&](Bytes& s) { s[totals - kChunkCrcSize] ^= 1; }); },
       StatusCode::kCorrupt, "stream totals disagree in frame 1", true, 0},
      {"frame count changed", change(kTotalsFrameCountOffset), StatusCode::kCorrupt,
       "stream totals disagree in frame 1", true, 0},
      {"content length changed", change(kTotalsLengthOffset), StatusCode::kCorrupt,
       "stream totals disagree in frame 1", true, 0},
      {"content checksum changed", change(kTotalsCrcOffset), StatusCode::kCorrupt, "stream totals disagree in frame 1",
       true, 0},
  };
}

// Edits across frames: what a gzip member's or a zstd frame's whole-content checksum
// catches, a stream's place fields catch at the frame where it happens.
std::vector<Refusal> stream_cases() {
  // Lengths of frames without the last flag, which matters because the overhead depends on it.
  // They are cut points for streams in which chunks 0 and 1 are followed by another frame.
  const std::size_t f0 = frame_length(0, false), f1 = frame_length(1, false);
  return {
      {"a frame dropped",
       [f0, f1] {
         const Bytes s = frames_of({chunk(0), chunk(1), chunk(2)});
         Bytes t(s.begin(), s.begin() + f0);
         // Skips the second frame, so chunk 2's frame, third by its own fields, arrives in second
         // place.
         t.insert(t.end(), s.begin() + f0 + f1, s.end());
         return t;
       },
       StatusCode::kCorrupt, "frame out of order in frame 2", true, 1000},
      {"a frame doubled",
       [f0] {
         const Bytes s = frames_of({chunk(0), chunk(1)});
         Bytes t(s.begin(), s.begin() + f0);
         // Starts over at the first frame, so that frame comes again where the second is due.
         t.insert(t.end(), s.begin(), s.end());
         return t;
       },
       StatusCode::kCorrupt, "frame out of order in frame 2", true, 1000},
      {"two frames swapped",
       [f0, f1] {
         const Bytes s = frames_of({chunk(0), chunk(1), chunk(2)});
         // The second frame leads, so the refusal comes at once and the sink stays empty.
         Bytes t(s.begin() + f0, s.begin() + f0 + f1);
         t.insert(t.end(), s.begin(), s.begin() + f0);
         t.insert(t.end(), s.begin() + f0 + f1, s.end());
         return t;
       },
       StatusCode::kCorrupt, "frame out of order in frame 1", true, 0},
      {"another stream's frame of the same length spliced in",
       [f0, f1] {
         const Bytes s = frames_of({chunk(0), chunk(1), chunk(2)});
         // The other stream differs in its first 1000 bytes alone. Its third frame has the same
         // index, the same offset of 1200 and the same chunk as the one it replaces, so the
         // checksum of the content before it is what tells them apart.
         const Bytes other = frames_of({noise(1000, 9), chunk(1), chunk(2)});
         Bytes t(s.begin(), s.begin() + f0 + f1);
         t.insert(t.end(), other.begin() + f0 + f1, other.end());
         return t;
       },
       StatusCode::kCorrupt, "stream checksum mismatch in frame 3", true, 1200},
      {"another stream's frame at another offset",
       [f0] {
         const Bytes s = frames_of({chunk(0), chunk(1)});
         const Bytes other = frames_of({chunk(1), chunk(1)});
         Bytes t(s.begin(), s.begin() + f0);
         // The other stream's first frame holds 200 bytes, hence its own cut point and not f0. The
         // frame taken has the right index but says it starts at offset 200, where 1000 bytes have
         // gone before.
         t.insert(t.end(), other.begin() + frame_length(1, false), other.end());
         return t;
       },
       StatusCode::kCorrupt, "stream offset mismatch in frame 2", true, 1000},
      {"a stream restarted before its last frame",
       [] { return concat(frames_of({chunk(0)}, false), stored_frame()); }, StatusCode::kCorrupt,
       "frame out of order in frame 2", true, 1000},
      {"the last frame dropped", [] { return frames_of({chunk(0), chunk(1)}, false); }, StatusCode::kTruncated,
       "truncated", true, 1200},
      {"a whole stream, then one cut at a frame boundary",
       [] { return concat(stored_frame(), frames_of({chunk(1)}, false)); }, StatusCode::kTruncated, "truncated", true,
       1200},
      {"a version 1 frame inside a stream",
       [] {
         const Result<Bytes> old = v1_stream_of(chunk(1));
         // If the version 1 writer failed, nothing is appended and the row fails as a truncated
         // stream instead of reading a missing value.
         return concat(frames_of({chunk(0)}, false), old ? *old : Bytes{});
       },
       StatusCode::kCorrupt, "frame out of place in frame 2", true, 1000},
      {"a version 1 stream cut before a stream",
       [] {
         Result<Bytes> old = v1_stream_of(chunk(0));
         Bytes s = old ? *old : Bytes{};
         // Clears the flags, so the version 1 frame no longer ends its stream and the frame of the
         // other version behind it counts as a continuation.
         s[v1::kFrameFlagsOffset] = 0;
         // Sealed by hand, since reseal() uses the offsets of the current header and not those of
         // version 1.
         store_le<std::uint32_t>(&s[v1::kFrameHeaderCrcOffset], chunk_crc32({s.data(), v1::kFrameHeaderCrcOffset}));
         return concat(s, stored_frame());
       },
       StatusCode::kCorrupt, "frame out of place in frame 2", true, 1000},
      {"trailing bytes", [] { return concat(stored_frame(), Bytes{'m', 'o', 'r', 'e'}); }, StatusCode::kCorrupt,
       "trailing bytes after frame 1 are not a frame", true, 1000},
      {"trailing zero bytes", [] { return concat(stored_frame(), Bytes(64, 0)); }, StatusCode::kCorrupt,
       "trailing bytes after frame 1 are not a frame", true, 1000},
  };
}

// `contents` is what the undamaged chunks hold, in order, and must be at least as long as the
// largest good_bytes of the table.
void expect_refusals(const std::vector<Refusal>& cases, const Bytes& contents) {
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stream = c.make();
    MemorySource in(stream);
    MemorySink out;
    StreamDecompressOptions options;
    options.threads = 1;
    const Status s = decompress_stream(in, out, options);
    EXPECT_EQ(s.code(), c.code);
    // substr() gives the whole message if it is shorter than the reason, so a short message fails
    // the comparison and does not throw.
    EXPECT_EQ(s.message().substr(0, c.reason.size()), c.reason) << s.message();
    if (c.reason.back() != ' ') {
      EXPECT_EQ(s.message(), c.reason);
    }
    // Fatal on purpose: the comparison below reads as many bytes of `contents` as the sink holds,
    // and this line limits that number.
    ASSERT_EQ(out.bytes().size(), c.good_bytes);
    EXPECT_TRUE(std::equal(out.bytes().begin(), out.bytes().end(), contents.begin()));

    // A new source, because the decoder has already read from the first.
    MemorySource listed(stream);
    const Status l = list_stream(listed, [](const FrameInfo&) { return Status(); });
    if (c.listed) {
      EXPECT_EQ(l.code(), c.code);
      EXPECT_EQ(l.message(), c.reason);
    } else {
      // Faults in the payload bytes pass here: the lister gets to the end of such a stream without
      // an error.
      EXPECT_TRUE(l.ok()) << l.message();
    }
  }
}

TEST(Refusal, EveryFaultOfAFrameHasItsReason) {
  // Each row of these three tables damages the first and only frame, so no byte is expected in the
  // sink and the contents are not compared with anything.
  const Bytes& contents = chunk(0);
  expect_refusals(header_cases(), contents);
  expect_refusals(descriptor_cases(), contents);
  expect_refusals(totals_cases(), contents);
}

TEST(Refusal, EveryEditAcrossFramesHasItsReason) {
  // 1500 bytes in stream order. The rows that let two frames through check the first 1200 of them.
  const Bytes contents = concat(concat(chunk(0), chunk(1)), chunk(2));
  expect_refusals(stream_cases(), contents);
}

TEST(Refusal, TheFramesAtTheBoundsAreWhole) {
  // stored_frame() is at its chunk's bound; the rows above are one byte past it.
  EXPECT_EQ(stored_frame().size(), frame_length_bound(1000, true));
  // Shows that the bound itself is accepted, so the row at most + 1 marks the exact edge.
  const Result<Bytes> back = decompress_bytes(stored_frame());
  ASSERT_TRUE(back) << back.status().message();
  EXPECT_TRUE(*back == chunk(0));
}

TEST(Refusal, FlippedPayloadBitsAreNeverOtherBytes) {
  // Coded segments: a flipped bit either breaks a segment or changes the bytes, and then
  // the checksum refuses them.
  const Bytes input = mixed(3 * 4096, 8);
  const Result<Bytes> good = compress_bytes(input);
  ASSERT_TRUE(good);
  // The flips run from the first payload byte up to the chunk's checksum, leaving out the header,
  // the descriptor and the totals. kPayload counts one descriptor, so the input has to stay short
  // enough for a single segment; here it is 12288 bytes.
  expect_flips_never_other_bytes(*good, input, kPayload, good->size() - kChunkCrcSize - kTotalsSize);
}

}  // namespace
}  // namespace zarvin::test
