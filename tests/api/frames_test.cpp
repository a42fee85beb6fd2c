// The frame calls: frames encoded apart and joined are the one-call stream, a reader steps
// through them by their headers, and the calls refuse what cannot be a frame.
#include <gtest/gtest.h>

#include <string>

#include "tests/api/api_fixtures.h"

namespace zarvin::api_test {
namespace {

// Encodes, peeks at, decodes and places single frames and compares the results with the one-call
// stream. What ties the tests together is a frame's position: its index, its content offset and
// the CRC-32 of the content before it. The loops walk a stream by adding frame sizes to one cursor
// and content sizes to another, and fold the CRC of each chunk into a running one. The refusal
// tests run tables of bad arguments and check the code, a part of the message and a size of 0. The
// tests share no changing state, so their order does not matter.
const std::size_t kChunk = zarvin_chunk_length();

TEST(Frames, EncodedApartAndJoinedAreTheOneCallStream) {
  const Bytes input = mixed(2 * kChunk + 5, 9);
  const Bytes stream = compressed(input);
  // The writers' CRCs, taken apart and joined as each frame's position needs them.
  Bytes joined;
  std::uint32_t crc_before = 0;
  // Runs with n = kChunk, kChunk and 5, the last being set on the third turn. The `index == 0`
  // clause would give an empty input its one empty frame; without it such an input would yield no
  // frame.
  for (std::uint64_t index = 0, offset = 0; offset < input.size() || index == 0; ++index) {
    const std::size_t n = std::min(kChunk, input.size() - offset);
    const bool last = offset + n == input.size();
    const zarvin_frame_position at = {index, offset, crc_before};
    zarvin_options o = ZARVIN_OPTIONS_INIT;
    // Threads go 1, 2, 1 over the three frames; as the joined bytes must equal the one-call
    // stream, the thread count may not change a frame's bytes.
    o.threads = static_cast<unsigned>(1 + index % 2);
    Bytes frame(zarvin_frame_bound(n));
    std::size_t size = 0;
    zarvin_error error;
    ASSERT_EQ(zarvin_encode_frame(input.data() + offset, n, &at, last ? 1 : 0, &o, frame.data(), frame.size(), &size,
                                  &error),
              ZARVIN_OK)
        << error.message;
    // The buffer has the length of the bound, so just the `size` bytes really written are joined.
    joined.insert(joined.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(size));
    // Combining needs the two CRCs and the length of the second part, not the earlier bytes, which
    // is why a writer can hash its own chunk apart. It must follow the encoding, since the frame
    // is given the CRC of what lies before it.
    crc_before = zarvin_crc32_combine(crc_before, zarvin_crc32(0, input.data() + offset, n), n);
    offset += n;
  }
  EXPECT_EQ(crc_before, zarvin_crc32(0, input.data(), input.size()));
  EXPECT_TRUE(joined == stream);

  // A reader finds every frame from the headers alone.
  std::uint64_t contents = 0, frames = 0;
  for (std::size_t at = 0; at < stream.size(); ++frames) {
    zarvin_frame_info info;
    zarvin_error error;
    // The window is cut to one header's length, so a success proves that the payload is not needed
    // to find where the next frame starts.
    ASSERT_EQ(zarvin_peek_frame(stream.data() + at, std::min(zarvin_frame_header_size(), stream.size() - at), frames,
                                &info, &error),
              ZARVIN_OK)
        << error.message;
    // The flag is expected to be 1 just where this frame ends at the stream's last byte.
    EXPECT_EQ(info.last, at + info.frame_size == stream.size() ? 1 : 0);
    EXPECT_EQ(info.position.index, frames);
    EXPECT_EQ(info.position.offset, contents);
    EXPECT_EQ(info.position.crc_before, zarvin_crc32(0, input.data(), contents));
    at += info.frame_size;
    contents += info.content_size;
  }
  EXPECT_EQ(frames, 3u);
  EXPECT_EQ(contents, input.size());

  // Each frame decodes apart at its place; at another place it is refused.
  std::uint32_t crc = 0;
  for (std::uint64_t index = 0, at = 0, offset = 0; at < stream.size(); ++index) {
    zarvin_frame_info info;
    ASSERT_EQ(zarvin_peek_frame(stream.data() + at, stream.size() - at, index, &info, nullptr), ZARVIN_OK);
    // The place is built from the chunks decoded so far and not copied from `info.position`, so
    // the header's claim is checked against independent values.
    const zarvin_frame_position place = {index, offset, crc};
    Bytes chunk(info.content_size);
    std::size_t size = 0;
    zarvin_error error;
    ASSERT_EQ(zarvin_decode_frame(stream.data() + at, info.frame_size, &place, chunk.data(), chunk.size(), &size, &error),
              ZARVIN_OK)
        << index << ": " << error.message;
    EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), input.begin() + static_cast<std::ptrdiff_t>(offset)));
    crc = zarvin_crc32_combine(crc, zarvin_crc32(0, chunk.data(), size), size);
    offset += size;
    at += info.frame_size;
    // The first frame is left out: with no content before it the CRC must be 0, and a changed one
    // would be refused as an argument instead of as a mismatch with the frame.
    if (index > 0) {
      const zarvin_frame_position elsewhere = {place.index, place.offset, place.crc_before ^ 1};
      // `at` has already moved past the frame, so its size is taken off again to reach its start.
      // Flipping one bit of the CRC leaves the index and offset right, so the CRC alone must cause
      // the refusal.
      EXPECT_EQ(zarvin_decode_frame(stream.data() + at - info.frame_size, info.frame_size, &elsewhere, chunk.data(),
                                    chunk.size(), &size, &error),
                ZARVIN_ERROR_CORRUPT);
      // Messages count frames from 1: the frame with index 1 is reported as "frame 2".
      EXPECT_NE(std::string(error.message).find("frame " + std::to_string(index + 1)), std::string::npos)
          << error.message;
    }
  }
}


TEST(Frames, RefusesWhatCannotBeAFrame) {
  const Bytes chunk = mixed(kChunk);
  Bytes dst(zarvin_frame_bound(kChunk));
  std::size_t size = 0;
  zarvin_error error;
  const zarvin_frame_position first = {0, 0, 0};
  // With full chunks before it, index 2 has to start at 2 * kChunk; this position says kChunk.
  const zarvin_frame_position misplaced = {2, kChunk, 0};
  struct Case {
    const char* name;
    std::size_t length;
    const zarvin_frame_position* at;
    int last;
    std::size_t room;
    zarvin_code code;
    const char* reason;
  };
  // The 10-byte rows pass `last` as 1, or as 2 where that is the fault, because a short chunk is
  // allowed in a last frame. One byte over the chunk length is refused even there.
  const Case cases[] = {
      {"short chunk not last", kChunk - 1, &first, 0, dst.size(), ZARVIN_ERROR_INVALID_ARGUMENT, "every frame but"},
      {"long chunk", kChunk + 1, &first, 1, dst.size(), ZARVIN_ERROR_INVALID_ARGUMENT, "every frame but"},
      {"offset not the index's", kChunk, &misplaced, 0, dst.size(), ZARVIN_ERROR_INVALID_ARGUMENT, "cannot start"},
      {"last neither 0 nor 1", 10, &first, 2, dst.size(), ZARVIN_ERROR_INVALID_ARGUMENT, "last is 2"},
      {"no position", 10, nullptr, 1, dst.size(), ZARVIN_ERROR_INVALID_ARGUMENT, "position is NULL"},
      {"no room", 10, &first, 1, 5, ZARVIN_ERROR_TOO_LARGE, "exceeds the destination"},
  };
  const Bytes big(kChunk + 1, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // `chunk` holds exactly kChunk bytes, so the row of kChunk + 1 needs the longer buffer to keep
    // its length within real memory.
    const std::uint8_t* src = c.length > kChunk ? big.data() : chunk.data();
    EXPECT_EQ(zarvin_encode_frame(src, c.length, c.at, c.last, nullptr, dst.data(), c.room, &size, &error), c.code);
    EXPECT_NE(std::string(error.message).find(c.reason), std::string::npos) << error.message;
    EXPECT_EQ(size, 0u);
  }
}

TEST(Frames, DecodedFrameIsCheckedAndCapped) {
  const Bytes input = mixed(70000, 10);
  const Bytes stream = compressed(input);
  const zarvin_frame_position first = {0, 0, 0};
  Bytes out(input.size());
  std::size_t size = 0;
  zarvin_error error;
  // The 70000 bytes fit one frame, so the whole stream can be passed as that frame.
  ASSERT_EQ(zarvin_decode_frame(stream.data(), stream.size(), &first, out.data(), out.size(), &size, &error), ZARVIN_OK)
      << error.message;
  EXPECT_TRUE(out == input);
  // Refused: nothing of the destination is written.
  const Bytes kept(out.size(), 0x5A);
  // The destination is filled with a known pattern and compared once, after both refusals, so one
  // check covers the short destination and the damaged frame.
  out = kept;
  EXPECT_EQ(zarvin_decode_frame(stream.data(), stream.size(), &first, out.data(), out.size() - 1, &size, nullptr),
            ZARVIN_ERROR_TOO_LARGE);
  Bytes damaged = stream;
  damaged[damaged.size() / 2] ^= 1;
  EXPECT_EQ(zarvin_decode_frame(damaged.data(), damaged.size(), &first, out.data(), out.size(), &size, &error),
            ZARVIN_ERROR_CORRUPT);
  // `size` was filled by the good decode above, so a refusal has to set it back to 0.
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(out == kept);
}

TEST(Frames, DecodeRefusesAPlaceNoFrameCanHave) {
  // A frame that claims the place it is given, whatever that place: only the bound on the
  // place itself can refuse it.
  const Bytes chunk = mixed(65536, 12);
  struct Case {
    const char* name;
    zarvin_frame_position at;
    const char* reason;  // nullptr: decoded
  };
  const std::uint64_t kMax = ZARVIN_MAX_CHUNK_LENGTH;
  // The bounds are tested on both sides: two frames hold at most 2 * kMax bytes, so that offset
  // passes and one byte more fails. UINT64_MAX fails as an index because the frame's number is the
  // index plus 1. Once there is content before the frame, its CRC can be any value, such as 9 or
  // 0x1234, as the place alone cannot disprove it.
  const Case cases[] = {
      {"first frame past offset 0", {0, 5, zarvin_crc32(0, "abcde", 5)}, "first frame starts at offset 0"},
      {"no content, a CRC", {3, 0, 7}, "the CRC-32 of no bytes is 0"},
      {"more before it than its frames hold", {2, 2 * kMax + 1, 1}, "at most 33554432 bytes each"},
      {"an index with no number", {UINT64_MAX, UINT64_MAX, 1}, "its number does not fit"},
      {"empty chunks before it", {3, 0, 0}, nullptr},
      {"full chunks before it", {2, 2 * kMax, 9}, nullptr},
      {"any chunk length's place", {5, 5 * 65536, 0x1234}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A frame made to claim the place: encoded elsewhere, the claim patched into its
    // header and the header's CRC set again (the encoder refuses such places).
    zarvin_options o = ZARVIN_OPTIONS_INIT;
    // With this chunk length the 65536 bytes are a full chunk, so the encoder accepts them as a
    // frame that is not last, at index 1 and offset 65536.
    o.chunk_length = 65536;
    const zarvin_frame_position elsewhere = {1, 65536, 1};
    Bytes frame(zarvin_frame_bound(chunk.size()));
    std::size_t size = 0;
    ASSERT_EQ(zarvin_encode_frame(chunk.data(), chunk.size(), &elsewhere, 0, &o, frame.data(), frame.size(), &size,
                                  nullptr),
              ZARVIN_OK);
    frame.resize(size);
    // The fields are little-endian: index at bytes 14 to 21, offset at 22 to 29, CRC at 30 to 33.
    // The offset 5 * 65536 is 0x50000, so byte 24 becomes 5 and the other offset bytes 0.
    for (int i = 0; i < 8; ++i) frame[14 + i] = static_cast<std::uint8_t>(c.at.index >> (8 * i));
    for (int i = 0; i < 8; ++i) frame[22 + i] = static_cast<std::uint8_t>(c.at.offset >> (8 * i));
    for (int i = 0; i < 4; ++i) frame[30 + i] = static_cast<std::uint8_t>(c.at.crc_before >> (8 * i));
    // Covers the 34 bytes before it, so it has to be computed after the three patches; with the
    // old value the frame would fail its header check before the place could matter.
    const std::uint32_t header_crc = zarvin_crc32(0, frame.data(), 34);
    for (int i = 0; i < 4; ++i) frame[34 + i] = static_cast<std::uint8_t>(header_crc >> (8 * i));

    Bytes out(chunk.size());
    zarvin_error error;
    const zarvin_code code = zarvin_decode_frame(frame.data(), frame.size(), &c.at, out.data(), out.size(), &size, &error);
    if (c.reason == nullptr) {
      EXPECT_EQ(code, ZARVIN_OK) << error.message;
      EXPECT_TRUE(out == chunk);
      continue;
    }
    // The frame and the place agree here, so the fault is the argument's and the code is not
    // ZARVIN_ERROR_CORRUPT.
    EXPECT_EQ(code, ZARVIN_ERROR_INVALID_ARGUMENT);
    EXPECT_NE(std::string(error.message).find(c.reason), std::string::npos) << error.message;
    EXPECT_EQ(size, 0u);
  }
}

// Pieces compressed apart, each its own one-frame stream, placed in order (the last alone
// keeping `last`) are one stream of the pieces' contents; a frame placed where it already
// is keeps its bytes; an edit of the placed stream's order is refused.
TEST(Frames, PlacedFramesAreOneStream) {
  // The empty piece in the middle still makes a frame: it moves the index on by one but leaves the
  // offset and the CRC as they were.
  const Bytes pieces[] = {mixed(70000, 3), Bytes{}, mixed(5000, 4)};
  Bytes stream, contents;
  zarvin_frame_position at = {0, 0, 0};
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < 3; ++i) {
    Bytes frame = compressed(pieces[i]);
    const int last = i == 2 ? 1 : 0;
    zarvin_frame_position next;
    std::size_t size = 0;
    zarvin_error error;
    // In place: a frame that stops being last shrinks.
    ASSERT_EQ(zarvin_place_frame(frame.data(), frame.size(), &at, last, frame.data(), frame.size(), &size, &next,
                                 &error),
              ZARVIN_OK)
        << error.message;
    // Each piece was compressed as a whole stream, so its frame starts out as a last one. The
    // first two lose 20 bytes by giving that up; the third keeps its size.
    EXPECT_EQ(size, frame.size() - (last ? 0 : 20));
    zarvin_frame_info info;
    ASSERT_EQ(zarvin_peek_frame(frame.data(), size, i, &info, nullptr), ZARVIN_OK);
    EXPECT_EQ(info.position.index, at.index);
    EXPECT_EQ(info.position.offset, at.offset);
    EXPECT_EQ(info.position.crc_before, at.crc_before);
    EXPECT_EQ(info.last, last);
    starts.push_back(stream.size());
    stream.insert(stream.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(size));
    contents.insert(contents.end(), pieces[i].begin(), pieces[i].end());
    at = next;
  }
  // `next` is filled after the last frame too: index 3, offset 75000 and the CRC of the joined
  // contents.
  EXPECT_EQ(at.index, 3u);
  EXPECT_EQ(at.offset, contents.size());
  EXPECT_EQ(at.crc_before, zarvin_crc32(0, contents.data(), contents.size()));
  Bytes out(contents.size());
  std::size_t size = 0;
  zarvin_error error;
  ASSERT_EQ(zarvin_decompress(stream.data(), stream.size(), out.data(), out.size(), &size, nullptr, &error), ZARVIN_OK)
      << error.message;
  EXPECT_TRUE(out == contents);
  // Its frames decode apart at their places, though those are not multiples of a chunk.
  const zarvin_frame_position third = {2, pieces[0].size(), zarvin_crc32(0, pieces[0].data(), pieces[0].size())};
  ASSERT_EQ(zarvin_decode_frame(stream.data() + starts[2], stream.size() - starts[2], &third, out.data(), out.size(),
                                &size, &error),
            ZARVIN_OK)
      << error.message;
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size), pieces[2].begin(),
                         pieces[2].end()));

  // The first frame dropped; the first and the third swapped.
  const Bytes dropped(stream.begin() + static_cast<std::ptrdiff_t>(starts[1]), stream.end());
  Bytes swapped(stream.begin() + static_cast<std::ptrdiff_t>(starts[2]), stream.end());
  swapped.insert(swapped.end(), stream.begin() + static_cast<std::ptrdiff_t>(starts[1]),
                 stream.begin() + static_cast<std::ptrdiff_t>(starts[2]));
  swapped.insert(swapped.end(), stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(starts[1]));
  // Both edits open with a frame whose index is not 0, index 1 when dropped and index 2 when
  // swapped, so both are refused at the very first frame.
  for (const Bytes& edited : {dropped, swapped}) {
    EXPECT_EQ(zarvin_decompress(edited.data(), edited.size(), out.data(), out.size(), &size, nullptr, &error),
              ZARVIN_ERROR_CORRUPT);
    EXPECT_NE(std::string(error.message).find("frame out of order in frame 1"), std::string::npos) << error.message;
  }

  // A frame of the one-call stream placed where it is: the same bytes, into another buffer.
  const Bytes input = mixed(kChunk + 100, 5);
  const Bytes whole = compressed(input);
  zarvin_frame_info second;
  ASSERT_EQ(zarvin_peek_frame(whole.data() + 0, whole.size(), 0, &second, nullptr), ZARVIN_OK);
  // `second` holds the first frame's header at this point; its size is where the second frame
  // begins. The next peek overwrites it.
  const std::size_t first_size = second.frame_size;
  ASSERT_EQ(zarvin_peek_frame(whole.data() + first_size, whole.size() - first_size, 1, &second, nullptr), ZARVIN_OK);
  Bytes placed(second.frame_size);
  ASSERT_EQ(zarvin_place_frame(whole.data() + first_size, second.frame_size, &second.position, 1, placed.data(),
                               placed.size(), &size, nullptr, &error),
            ZARVIN_OK)
      << error.message;
  EXPECT_TRUE(std::equal(placed.begin(), placed.end(), whole.begin() + static_cast<std::ptrdiff_t>(first_size)));
}

TEST(Frames, PlacingRefusesWhatIsNotAWholeFrame) {
  const Bytes frame = compressed(mixed(1000, 6));
  Bytes dst(frame.size() + 20);
  const zarvin_frame_position first = {0, 0, 0};
  const zarvin_frame_position overflowing = {UINT64_MAX, 0, 0};
  Bytes damaged = frame;
  // Byte 20 lies in the index field, which the header's CRC covers, so the damage shows as a
  // checksum fault.
  damaged[20] ^= 1;
  struct Case {
    const char* name;
    const Bytes* src;
    std::size_t length;
    const zarvin_frame_position* at;
    int last;
    std::size_t room;
    zarvin_code code;
    const char* reason;
  };
  // One byte less than the frame is an invalid argument, since the header is there and tells the
  // full size. Ten bytes do not hold a header, so that row is truncated instead.
  const Case cases[] = {
      {"a frame and more", &frame, frame.size() - 1, &first, 1, dst.size(), ZARVIN_ERROR_INVALID_ARGUMENT, "its frame"},
      {"damaged header", &damaged, frame.size(), &first, 1, dst.size(), ZARVIN_ERROR_CORRUPT, "header checksum"},
      {"no header", &frame, 10, &first, 1, dst.size(), ZARVIN_ERROR_TRUNCATED, "truncated"},
      {"last neither 0 nor 1", &frame, frame.size(), &first, 2, dst.size(), ZARVIN_ERROR_INVALID_ARGUMENT, "last is 2"},
      {"no position", &frame, frame.size(), nullptr, 1, dst.size(), ZARVIN_ERROR_INVALID_ARGUMENT, "position is NULL"},
      {"no next place", &frame, frame.size(), &overflowing, 0, dst.size(), ZARVIN_ERROR_INVALID_ARGUMENT, "does not fit"},
      {"no room", &frame, frame.size(), &first, 1, frame.size() - 1, ZARVIN_ERROR_TOO_LARGE, "exceeds the destination"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at 1 so that the 0 expected below must have been written by the refusing call.
    std::size_t size = 1;
    zarvin_error error;
    EXPECT_EQ(zarvin_place_frame(c.src->data(), c.length, c.at, c.last, dst.data(), c.room, &size, nullptr, &error),
              c.code);
    EXPECT_NE(std::string(error.message).find(c.reason), std::string::npos) << error.message;
    EXPECT_EQ(size, 0u);
  }
}

}  // namespace
}  // namespace zarvin::api_test
