// The push contexts on one thread: the one-call bytes whatever the pieces, checked output
// frame by frame, refusals, back-pressure, flush and reuse.
#include <gtest/gtest.h>

#include "engine/frame_format.h"
#include "tests/api/push_fixtures.h"

namespace zarvin::api_test {
namespace {

// Drives the push compressor and decompressor with many piece and pull sizes and compares the
// outcome with the one-call functions. Most tests go through the helpers, which push a piece, pull
// until nothing comes, and end the stream. The others call the contexts directly, to leave output
// waiting, to go on after a refusal, or to flush and reuse a context. Since a push may take less
// than it is offered, the callers advance by the count taken.
const std::size_t kChunk = zarvin_chunk_length();
constexpr std::size_t kSegment = kSegmentLength;

TEST(PushCompression, SameBytesAsOneCallForAnyPieces) {
  const Bytes small = mixed(200000);
  const Bytes large = mixed(2 * kChunk + 5, 2);
  const Bytes small_stream = compressed(small);
  const Bytes large_stream = compressed(large);
  struct Case {
    const Bytes& input;
    const Bytes& stream;
    std::size_t piece;
    std::size_t pull;
  };
  // The pieces fall one byte short of a segment, one byte past it, and over several chunks at
  // once, so piece edges drift across the segment and chunk edges. Pulls of 3 bytes or of kChunk +
  // 1 do the same on the output side.
  const Case cases[] = {
      {small, small_stream, 1, 1},
      {small, small_stream, 7, 4096},
      {large, large_stream, kSegment - 1, 1 << 20},
      {large, large_stream, kSegment + 1, 3},
      {large, large_stream, 3 * kChunk, kChunk + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.input.size() << " bytes in pieces of " << c.piece);
    const Pushed pushed = push_compress(c.input, c.piece, c.pull);
    ASSERT_EQ(pushed.code, ZARVIN_OK) << pushed.reason;
    EXPECT_TRUE(pushed.out == c.stream);
  }
  // With no input nothing is pushed, so the whole output comes from ending the stream.
  EXPECT_TRUE(push_compress({}, 1, 1).out == compressed({}));
}

TEST(PushDecompression, SameContentsForAnyPieces) {
  const Bytes small = mixed(200000);
  const Bytes large = mixed(2 * kChunk + 5, 2);
  const Bytes large_stream = compressed(large);
  // Two streams concatenated read as one, frame boundaries crossed a byte at a time.
  const Bytes tail = mixed(1000, 3);
  const Bytes joined = concatenated(compressed(small), compressed(tail));
  const Bytes joined_contents = concatenated(small, tail);
  struct Case {
    const Bytes& stream;
    const Bytes& contents;
    std::size_t piece;
    std::size_t pull;
  };
  // The joined stream is also read one byte at a time on both sides, so headers and the border
  // between the two streams arrive in fragments.
  const Case cases[] = {
      {joined, joined_contents, 1, 1},
      {joined, joined_contents, 7, 100000},
      {large_stream, large, kSegment - 1, 1 << 20},
      {large_stream, large, kSegment + 1, kChunk},
      {large_stream, large, 4096, 4096},
      {large_stream, large, 3 * kChunk, kChunk + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stream.size() << " bytes in pieces of " << c.piece);
    const Pushed pushed = push_decompress(c.stream, c.piece, c.pull);
    ASSERT_EQ(pushed.code, ZARVIN_OK) << pushed.reason;
    EXPECT_TRUE(pushed.out == c.contents);
  }
}

TEST(PushDecompression, FlippedBitRefusedBeforeAnyByteOfItsFrame) {
  const Bytes input = mixed(2 * kChunk + 5, 4);
  Bytes stream = compressed(input);
  // A bit in the middle of the second frame.
  zarvin_frame_info first;
  ASSERT_EQ(zarvin_peek_frame(stream.data(), stream.size(), 0, &first, nullptr), ZARVIN_OK);
  stream[first.frame_size + kChunk / 4] ^= 0x08;
  for (const std::size_t piece : {std::size_t{1} << 20, stream.size()}) {
    SCOPED_TRACE(piece);
    // Even when a single push brings both the good and the damaged frame, the first frame's output
    // can still be pulled after the refusal; the helper drains once more for that.
    const Pushed pushed = push_decompress(stream, piece, 1 << 16);
    EXPECT_EQ(pushed.code, ZARVIN_ERROR_CORRUPT);
    EXPECT_NE(pushed.reason.find("frame 2"), std::string::npos) << pushed.reason;
    ASSERT_EQ(pushed.out.size(), kChunk);  // the first frame, and nothing of the second
    EXPECT_TRUE(std::equal(pushed.out.begin(), pushed.out.end(), input.begin()));
  }
}

TEST(PushDecompression, RefusalsAtTheEndAndAfter) {
  const Bytes stream = compressed(mixed(5000));
  struct Case {
    const char* name;
    Bytes bytes;
    zarvin_code code;
    const char* reason;
  };
  Bytes trailing = stream;
  trailing.push_back('x');
  const Case cases[] = {
      {"nothing", {}, ZARVIN_ERROR_CORRUPT, "not a .zrv stream"},
      {"foreign", Bytes(100, 'x'), ZARVIN_ERROR_CORRUPT, "not a .zrv stream"},
      {"cut in the header", Bytes(stream.begin(), stream.begin() + 9), ZARVIN_ERROR_TRUNCATED, "truncated"},
      {"cut in the frame", Bytes(stream.begin(), stream.end() - 1), ZARVIN_ERROR_TRUNCATED, "truncated"},
      {"trailing byte", trailing, ZARVIN_ERROR_CORRUPT, "trailing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reason is the one-call decoder's.
    Bytes room(10000);
    std::size_t size = 0;
    zarvin_error one_call;
    ASSERT_EQ(zarvin_decompress(c.bytes.data(), c.bytes.size(), room.data(), room.size(), &size, nullptr, &one_call),
              c.code);
    // One byte at a time, then the whole input in a single push. The empty case pushes nothing, so
    // its refusal comes from ending the input.
    for (const std::size_t piece : {std::size_t{1}, c.bytes.size() + 1}) {
      const Pushed pushed = push_decompress(c.bytes, piece, 999);
      EXPECT_EQ(pushed.code, c.code);
      EXPECT_EQ(pushed.reason, one_call.message);
      EXPECT_NE(pushed.reason.find(c.reason), std::string::npos) << pushed.reason;
    }
  }
  // A refusal sticks.
  zarvin_decompressor* d = zarvin_decompressor_create(nullptr, nullptr);
  std::size_t taken = 0;
  const Bytes junk(100, 'x');
  EXPECT_EQ(zarvin_decompressor_push(d, junk.data(), junk.size(), &taken, nullptr), ZARVIN_ERROR_CORRUPT);
  zarvin_error error;
  // A valid stream is offered now, yet the context answers with the code and message of the first
  // refusal, and ending it fails the same way.
  EXPECT_EQ(zarvin_decompressor_push(d, stream.data(), stream.size(), &taken, &error), ZARVIN_ERROR_CORRUPT);
  EXPECT_STREQ(error.message, "not a .zrv stream");
  EXPECT_EQ(zarvin_decompressor_end(d, nullptr), ZARVIN_ERROR_CORRUPT);
  zarvin_decompressor_free(d);
}

// A piece larger than a few chunks is taken only in part while its output waits.
TEST(Push, BothContextsHoldOnlyAFewFramesWhateverThePiece) {
  const Bytes input(5 * kChunk + 3, 'a');
  zarvin_compressor* c = zarvin_compressor_create(nullptr, nullptr);
  std::size_t taken = 0;
  // Nothing is pulled, so the compressor reports success while taking at most three of the five
  // chunks; the caller sees from `taken` that it must pull before pushing the rest.
  ASSERT_EQ(zarvin_compressor_push(c, input.data(), input.size(), &taken, nullptr), ZARVIN_OK);
  EXPECT_LE(taken, 3 * kChunk);
  EXPECT_GT(zarvin_compressor_pending(c), 0u);
  zarvin_compressor_free(c);  // with output never pulled

  const Bytes stream = compressed(input);
  zarvin_decompressor* d = zarvin_decompressor_create(nullptr, nullptr);
  ASSERT_EQ(zarvin_decompressor_push(d, stream.data(), stream.size(), &taken, nullptr), ZARVIN_OK);
  EXPECT_LT(taken, stream.size());
  // Equal bytes pack tightly, so a small stream stands for over five chunks of content; the bound
  // on waiting output is what keeps the decompressor from unpacking it all.
  EXPECT_LE(zarvin_decompressor_pending(d), 2 * kChunk);
  EXPECT_GT(zarvin_decompressor_pending(d), 0u);
  zarvin_decompressor_free(d);
}

TEST(PushCompression, FlushMakesWhatCameBeforeDecodableAndEndsReuse) {
  const Bytes input = mixed(kChunk + kSegment * 3 + 11, 6);
  // Lies inside a chunk, so the flush has to write out content that does not fill one.
  const std::size_t half = kChunk / 2 + 3;
  zarvin_compressor* c = zarvin_compressor_create(nullptr, nullptr);
  Bytes out;
  const auto drain = [&] {
    Bytes room(1 << 16);
    // `got` starts at 1 just to enter the loop; a pull that gives 0 bytes ends it. A failed ASSERT
    // here leaves the lambda, not the test.
    for (std::size_t got = 1; got > 0;) {
      ASSERT_EQ(zarvin_compressor_pull(c, room.data(), room.size(), &got, nullptr), ZARVIN_OK);
      out.insert(out.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(got));
    }
  };
  const auto push_all = [&](std::size_t from, std::size_t to) {
    // Repeats because a push may take only part of the range; draining after each push makes room
    // for the next.
    while (from < to) {
      std::size_t taken = 0;
      ASSERT_EQ(zarvin_compressor_push(c, input.data() + from, to - from, &taken, nullptr), ZARVIN_OK);
      from += taken;
      drain();
    }
  };
  push_all(0, half);
  ASSERT_EQ(zarvin_compressor_flush(c, nullptr), ZARVIN_OK);
  drain();
  Bytes back(half);
  std::size_t size = 0;
  // The bytes pulled so far decode without error although the stream has not been ended. `out` is
  // kept, and what follows is appended to it.
  ASSERT_EQ(zarvin_decompress(out.data(), out.size(), back.data(), back.size(), &size, nullptr, nullptr), ZARVIN_OK);
  EXPECT_TRUE(std::equal(back.begin(), back.end(), input.begin()));
  const std::size_t flushed = out.size();
  ASSERT_EQ(zarvin_compressor_flush(c, nullptr), ZARVIN_OK);  // nothing new: nothing written
  drain();
  EXPECT_EQ(out.size(), flushed);

  push_all(half, input.size());
  ASSERT_EQ(zarvin_compressor_end(c, nullptr), ZARVIN_OK);
  drain();
  back.resize(input.size());
  // Decodes the flushed part and the rest together, so the flush must not have broken the
  // sequence.
  ASSERT_EQ(zarvin_decompress(out.data(), out.size(), back.data(), back.size(), &size, nullptr, nullptr), ZARVIN_OK);
  EXPECT_EQ(size, input.size());
  EXPECT_TRUE(back == input);

  // After end, the next push starts a new stream: the one-call bytes again.
  out.clear();
  push_all(0, 1000);
  ASSERT_EQ(zarvin_compressor_end(c, nullptr), ZARVIN_OK);
  drain();
  EXPECT_TRUE(out == compressed(Bytes(input.begin(), input.begin() + 1000)));
  zarvin_compressor_free(c);
}

}  // namespace
}  // namespace zarvin::api_test
