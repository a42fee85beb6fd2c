// Frames one at a time: the bytes of compress_stream from encode_frame, a stream walked
// and decoded with peek_frame and decode_frame, and CRCs joined without their bytes.
#include <gtest/gtest.h>

#include "engine/frame_codec.h"
#include "engine/frame_format.h"
#include "tests/engine/stream_fixtures.h"

namespace zarvin::test {
namespace {

// decode_frame appending its chunk to `out`, which is as it was when the frame is refused.
Status append_frame(std::span<const std::uint8_t> frame, StreamChecker& checker, Bytes& out) {
  const Result<FrameHeaderInfo> h =
      peek_frame(frame.first(std::min(frame.size(), kFramePeekLength)), checker.next_frame_number());
  const std::size_t start = out.size();
  out.resize(start + (h ? h->chunk_length : 0));
  const Result<std::size_t> n = decode_frame(frame, checker, std::span<std::uint8_t>(out).subspan(start));
  out.resize(n ? start + *n : start);
  return n.status();
}

TEST(FrameCodec, JoinedCrcsAreTheCrcOfTheWhole) {
  const Bytes all = mixed(300000, 4);
  for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{4096}, all.size() - 1,
                                all.size()}) {
    const std::span<const std::uint8_t> a(all.data(), cut), b(all.data() + cut, all.size() - cut);
    EXPECT_EQ(crc32_combine(chunk_crc32(a), chunk_crc32(b), b.size()), chunk_crc32(all)) << cut;
  }
}

TEST(FrameCodec, FramesEncodedApartAreTheStreamsBytes) {
  const Bytes input = mixed(chunk_length() + 1000, 5);
  const Result<Bytes> stream = compress_bytes(input, 1);
  ASSERT_TRUE(stream);

  StreamCompressOptions options;
  Bytes frames;
  FramePosition position;
  for (std::size_t at = 0; at < input.size(); at += chunk_length()) {
    const std::span<const std::uint8_t> chunk =
        std::span<const std::uint8_t>(input).subspan(at, std::min(chunk_length(), input.size() - at));
    ASSERT_TRUE(encode_frame(chunk, position, at + chunk.size() == input.size(), options, frames));
    position = next_position(position, chunk);
  }
  EXPECT_TRUE(frames == *stream);

  // Boundaries from the headers alone, then each frame decoded on its own.
  StreamChecker checker;
  Bytes back;
  for (std::size_t at = 0; at < stream->size();) {
    const std::span<const std::uint8_t> rest = std::span<const std::uint8_t>(*stream).subspan(at);
    const Result<FrameHeaderInfo> h = peek_frame(rest.first(kFramePeekLength), checker.next_frame_number());
    ASSERT_TRUE(h) << h.status().message();
    ASSERT_TRUE(append_frame(rest.first(h->frame_length), checker, back));
    at += h->frame_length;
  }
  EXPECT_TRUE(checker.finish());
  EXPECT_TRUE(back == input);
}

TEST(FrameCodec, APieceOfAStreamDecodesFromThePlaceItsFirstFrameClaims) {
  // Three small frames of one stream; the last two decoded apart, as a second machine
  // would, from the place the second claims; a piece that starts elsewhere is refused.
  const std::vector<Bytes> chunks = {mixed(3000, 1), mixed(2000, 2), mixed(1000, 3)};
  Bytes stream;
  std::vector<std::size_t> starts;
  FramePosition position;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    starts.push_back(stream.size());
    ASSERT_TRUE(encode_frame(chunks[i], position, i + 1 == chunks.size(), StreamCompressOptions(), stream));
    position = next_position(position, chunks[i]);
  }
  const std::span<const std::uint8_t> piece = std::span<const std::uint8_t>(stream).subspan(starts[1]);
  const Result<FrameHeaderInfo> first = peek_frame(piece.first(kFramePeekLength), 2);
  ASSERT_TRUE(first);
  StreamChecker checker = StreamChecker::resume_at(first->position, 1);
  Bytes back;
  ASSERT_TRUE(append_frame(piece.first(first->frame_length), checker, back));
  ASSERT_TRUE(append_frame(piece.subspan(first->frame_length), checker, back));
  EXPECT_TRUE(checker.finish());
  EXPECT_TRUE(back == concat(chunks[1], chunks[2]));

  StreamChecker elsewhere = StreamChecker::resume_at(next_position({}, chunks[1]), 1);
  EXPECT_EQ(append_frame(piece.first(first->frame_length), elsewhere, back).message(),
            "stream offset mismatch in frame 2");
}

TEST(FrameCodec, ARefusedFrameLeavesOutputAndCheckerAsTheyWere) {
  const Bytes input = noise(5000, 6);  // stored: a flipped byte is a changed byte
  Result<Bytes> stream = compress_bytes(input);
  ASSERT_TRUE(stream);
  Bytes broken = *stream;
  broken[stream->size() / 2] ^= 1;
  StreamChecker checker;
  Bytes out = {1, 2, 3};
  EXPECT_EQ(append_frame(broken, checker, out).message(), "checksum mismatch in frame 1");
  EXPECT_TRUE(out == (Bytes{1, 2, 3}));
  EXPECT_EQ(checker.frames(), 0u);
  EXPECT_EQ(append_frame(Bytes(stream->begin(), stream->end() - 1), checker, out).message(), "truncated");
  EXPECT_EQ(checker.finish().message(), "not a .zrv stream");
}

TEST(FrameCodec, SegmentsTwoAndFourReferToTheOneBeforeWithinTheirFrame) {
  // Noise that recurs one segment later: stored where a segment is coded alone, a few bytes
  // where it is coded against the one before. Links pair segments 2 and 4 with 1 and 3 and
  // never reach into another frame (the second frame's first segment holds the first's
  // last and stays stored). Level 6 links no segment but dense ones, as noise is.
  const Bytes p = noise(kSegmentLength, 7), q = noise(kSegmentLength, 8);
  const Bytes first = concat(concat(p, p), concat(q, Bytes(q.end() - (1 << 20), q.end())));
  const Bytes second = q;
  using codec::Coder;
  const Coder s = Coder::kStored, z = Coder::kZstdLinked;
  struct Case {
    int level;
    std::vector<Coder> coders;  // of both frames' segments, in order
  };
  for (const Case& c : {Case{3, {s, s, s, s, s}}, Case{4, {s, z, s, z, s}}, Case{6, {s, z, s, z, s}}}) {
    SCOPED_TRACE(c.level);
    StreamCompressOptions options;
    options.level = c.level;
    Bytes stream;
    ASSERT_TRUE(encode_frame(first, {}, false, options, stream));
    ASSERT_TRUE(encode_frame(second, next_position({}, first), true, options, stream));
    std::vector<Coder> coders;
    MemorySource listed(stream);
    ASSERT_TRUE(list_stream(listed, [&](const FrameInfo& f) {
      for (const SegmentInfo& segment : f.segments) coders.push_back(segment.recipe.coder);
      return Status();
    }));
    EXPECT_EQ(coders, c.coders);
    for (unsigned threads : {1u, 3u}) {
      const Result<Bytes> back = decompress_bytes(stream, threads);
      ASSERT_TRUE(back) << back.status().message();
      EXPECT_TRUE(*back == concat(first, second)) << threads;
    }
    // A linked segment restored against damaged bytes before it is refused, never handed out.
    Bytes broken = stream;
    broken[kFrameHeaderSize + 4 * kDescriptorSize + kDescriptorCrcSize + 100] ^= 1;
    EXPECT_EQ(decompress_bytes(broken, 3).status().message(), "checksum mismatch in frame 1");
  }
}

TEST(FrameCodec, SegmentThreeLinksAsTheLevelSays) {
  // A 64 KiB block of noise repeated fills segments 1 and 2; segment 3 repeats that block
  // (coded against segment 2, it costs next to nothing) or a new one (segment 2 does not
  // help it). Level 4 never links segment 3, level 10 where a trial shows it pays, level
  // 16 always. Every segment codes to zstd, so the coder shows which ones linked.
  const auto repeated = [](const Bytes& block, std::size_t n) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = block[i % block.size()];
    return out;
  };
  const Bytes old_block = noise(1 << 16, 21), new_block = noise(1 << 16, 22);
  const Bytes head = repeated(old_block, 2 * kSegmentLength);
  using codec::Coder;
  const Coder z = Coder::kZstd, l = Coder::kZstdLinked;
  struct Case {
    int level;
    bool third_repeats;
    std::vector<Coder> coders;
  };
  const Case cases[] = {
      {4, true, {z, l, z}},  {10, true, {z, l, l}},  {10, false, {z, l, z}},
      {16, true, {z, l, l}}, {16, false, {z, l, l}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level << (c.third_repeats ? ", repeat" : ", new"));
    const Bytes input = concat(head, repeated(c.third_repeats ? old_block : new_block, 1 << 20));
    const Result<Bytes> stream = compress_bytes(input, 1, c.level);
    ASSERT_TRUE(stream) << stream.status().message();
    std::vector<Coder> coders;
    MemorySource listed(*stream);
    ASSERT_TRUE(list_stream(listed, [&](const FrameInfo& f) {
      for (const SegmentInfo& segment : f.segments) coders.push_back(segment.recipe.coder);
      return Status();
    }));
    EXPECT_EQ(coders, c.coders);
    const Result<Bytes> on_three = compress_bytes(input, 3, c.level);
    ASSERT_TRUE(on_three);
    EXPECT_TRUE(*on_three == *stream);
    const Result<Bytes> back = decompress_bytes(*stream, 3);
    ASSERT_TRUE(back) << back.status().message();
    EXPECT_TRUE(*back == input);
  }
}

}  // namespace
}  // namespace zarvin::test
