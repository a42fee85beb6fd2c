// The buffer calls of the C interface: the tool's bytes, the output cap to the byte,
// refusals with their reasons, checked options.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/frame_format.h"
#include "engine/stream.h"
#include "tests/api/api_fixtures.h"

namespace zarvin::api_test {
namespace {

// What compress_stream writes for `input` at `level`: the bytes the tool writes.
Bytes engine_stream(const Bytes& input, int level) {
  MemorySource in(input);
  MemorySink out;
  StreamCompressOptions options;
  options.level = level;
  // One thread gives the reference stream; the callers' thread counts are then compared against
  // it.
  options.threads = 1;
  // ASSERT_ macros return without a value, so a helper that returns Bytes has to use EXPECT_ and
  // carry on.
  EXPECT_TRUE(compress_stream(in, out, options));
  return out.bytes();
}

// Initialising first gives every field other than the two arguments its default, including the
// reserved ones, which have to be 0 for the options to be accepted.
zarvin_options options_with(int level, unsigned threads) {
  zarvin_options o;
  zarvin_options_init(&o);
  o.level = level;
  o.threads = threads;
  return o;
}

TEST(Buffer, RoundTripsWithTheEnginesBytesOnAnyThreadCount) {
  // The lengths sit on the edges: nothing, a single byte, either side of one segment, several
  // segments with a 17-byte tail, and one byte more than a chunk.
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, kSegmentLength - 1, kSegmentLength + 1,
                              3 * kSegmentLength + 17, kChunkLength + 1}) {
    SCOPED_TRACE(n);
    const Bytes input = mixed(n);
    const Bytes expected = engine_stream(input, ZARVIN_DEFAULT_LEVEL);
    for (const unsigned threads : {1u, 4u}) {
      SCOPED_TRACE(threads);
      const zarvin_options o = options_with(ZARVIN_DEFAULT_LEVEL, threads);
      const Bytes stream = compressed(input, &o);
      // compressed() returns an empty vector on failure, so this comparison also catches a refused
      // call. It has to stop the test, because the steps below read the stream.
      ASSERT_EQ(stream, expected);
      EXPECT_LE(stream.size(), zarvin_compress_bound(n));

      std::uint64_t claimed = 0;
      zarvin_error error;
      ASSERT_EQ(zarvin_content_size(stream.data(), stream.size(), &claimed, &error), ZARVIN_OK) << error.message;
      EXPECT_EQ(claimed, n);

      // The room is exactly the content's length, so the cap leaves no slack. For n = 0 the vector
      // may give a null pointer, which has to be accepted with a capacity of 0.
      Bytes back(n);
      // Starting at 1 makes the empty input prove that the call stores its result: size has to
      // change to 0.
      std::size_t size = 1;
      ASSERT_EQ(zarvin_decompress(stream.data(), stream.size(), back.data(), back.size(), &size, &o, &error), ZARVIN_OK)
          << error.message;
      EXPECT_EQ(error.message[0], '\0');
      EXPECT_EQ(size, n);
      EXPECT_TRUE(back == input);
    }
  }
}

TEST(Buffer, OutputCapIsHonouredToTheByte) {
  const Bytes input = mixed(2 * kSegmentLength + 5);
  const Bytes stream = compressed(input);
  constexpr std::uint8_t kGuard = 0xA5;
  // The first cap just fits and has to succeed; one byte less and no room at all have to be
  // refused.
  for (const std::size_t cap : {input.size(), input.size() - 1, std::size_t{0}}) {
    SCOPED_TRACE(cap);
    // The vector is 64 bytes longer than the cap the call is told about, so an overrun lands in
    // memory the test owns and shows up as a changed guard byte.
    Bytes room(cap + 64, kGuard);
    // A nonzero start shows that a refusal resets the size to 0 instead of leaving it alone.
    std::size_t size = 7;
    zarvin_error error;
    const zarvin_code code = zarvin_decompress(stream.data(), stream.size(), room.data(), cap, &size, nullptr, &error);
    // Only bytes from the cap onwards are checked. What a refused call leaves below the cap is not
    // part of this test.
    for (std::size_t i = cap; i < room.size(); ++i) ASSERT_EQ(room[i], kGuard) << "written past the cap at " << i;
    if (cap == input.size()) {
      EXPECT_EQ(code, ZARVIN_OK) << error.message;
      EXPECT_EQ(size, input.size());
    } else {
      EXPECT_EQ(code, ZARVIN_ERROR_TOO_LARGE);
      EXPECT_EQ(error.code, ZARVIN_ERROR_TOO_LARGE);
      EXPECT_NE(std::string(error.message).find("cap"), std::string::npos) << error.message;
      EXPECT_EQ(size, 0u);
    }
  }
  // The compressed side: a destination one byte short of the stream is refused.
  Bytes dst(stream.size() - 1);
  std::size_t size = 0;
  // The stream was made from the same input with default options, so its size is exactly what this
  // call needs. A destination smaller than zarvin_compress_bound() is therefore refused only when
  // the stream itself does not fit.
  EXPECT_EQ(zarvin_compress(input.data(), input.size(), dst.data(), dst.size(), &size, nullptr, nullptr),
            ZARVIN_ERROR_TOO_LARGE);
  EXPECT_EQ(size, 0u);
}

TEST(Buffer, RefusesDamagedStreamsWithTheirReasons) {
  const Bytes input = mixed(kSegmentLength + 3);
  const Bytes stream = compressed(input);
  struct Case {
    const char* name;
    Bytes bytes;
    zarvin_code code;
    const char* reason;
  };
  Bytes flipped = stream;
  // The middle of the stream lies in a frame's payload, so the headers still parse and the fault
  // is found in decoding, with the frame's number in the reason.
  flipped[flipped.size() / 2] ^= 0x10;
  Bytes bad_crc = stream;
  // The last byte belongs to what is checked against the stream's totals, so the payload still
  // decodes and only the closing comparison fails.
  bad_crc.back() ^= 0x01;
  Bytes trailing = stream;
  trailing.push_back(0);
  // Reasons are matched as substrings. No bytes at all count as a foreign input, not a cut one,
  // while nine bytes are enough to be recognised as the start of a stream and so count as
  // truncated.
  const Case cases[] = {
      {"empty", {}, ZARVIN_ERROR_CORRUPT, "not a .zrv stream"},
      {"foreign", Bytes(64, 'x'), ZARVIN_ERROR_CORRUPT, "not a .zrv stream"},
      {"cut in the header", Bytes(stream.begin(), stream.begin() + 9), ZARVIN_ERROR_TRUNCATED, "truncated"},
      {"cut in the frame", Bytes(stream.begin(), stream.end() - 1), ZARVIN_ERROR_TRUNCATED, "truncated"},
      {"flipped payload bit", flipped, ZARVIN_ERROR_CORRUPT, "frame 1"},
      {"flipped totals bit", bad_crc, ZARVIN_ERROR_CORRUPT, "stream totals disagree in frame 1"},
      {"trailing byte", trailing, ZARVIN_ERROR_CORRUPT, "trailing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // There is room for the whole content, so none of these refusals can come from the output cap.
    Bytes room(input.size());
    std::size_t size = 5;
    zarvin_error error;
    EXPECT_EQ(zarvin_decompress(c.bytes.data(), c.bytes.size(), room.data(), room.size(), &size, nullptr, &error),
              c.code);
    EXPECT_EQ(error.code, c.code);
    EXPECT_NE(std::string(error.message).find(c.reason), std::string::npos) << error.message;
    EXPECT_EQ(size, 0u);
  }
  // The headers alone show a cut or foreign stream, not a damaged payload.
  std::uint64_t claimed = 1;
  EXPECT_EQ(zarvin_content_size(stream.data(), stream.size() - 1, &claimed, nullptr), ZARVIN_ERROR_TRUNCATED);
  // A null pointer with length 0 is a valid empty input, so the answer is a corrupt stream and not
  // an invalid argument.
  EXPECT_EQ(zarvin_content_size(nullptr, 0, &claimed, nullptr), ZARVIN_ERROR_CORRUPT);
  EXPECT_EQ(claimed, 0u);
}

TEST(Options, OutOfRangeValuesAreRefusedByNameNotClamped) {
  zarvin_options defaults;
  // Filling the struct with 0xFF first makes any byte that zarvin_options_init leaves unset differ
  // from the macro's value in the comparison below.
  std::memset(&defaults, 0xFF, sizeof defaults);
  zarvin_options_init(&defaults);
  const zarvin_options from_macro = ZARVIN_OPTIONS_INIT;
  EXPECT_EQ(std::memcmp(&defaults, &from_macro, sizeof defaults), 0);
  EXPECT_EQ(defaults.level, ZARVIN_DEFAULT_LEVEL);
  EXPECT_EQ(defaults.threads, 1u);

  struct Case {
    int level;
    unsigned threads;
    int reserved_index;  // -1: none set
    const char* reason;  // nullptr: accepted
  };
  // The accepted levels are -7..-1 and 1..19, with 0 as a gap between them. The reasons spell the
  // limits out as text, so changing a limit's macro means changing its row here. The 4294967295
  // shows that the thread count is reported as unsigned, not as -1.
  const Case cases[] = {
      {ZARVIN_MIN_LEVEL, 1, -1, nullptr},
      {ZARVIN_MAX_LEVEL, ZARVIN_MAX_THREADS, -1, nullptr},
      {ZARVIN_DEFAULT_LEVEL, ZARVIN_THREADS_ALL, -1, nullptr},
      {ZARVIN_MIN_FAST_LEVEL, 1, -1, nullptr},
      {-1, 1, -1, nullptr},
      {0, 1, -1, "level 0 out of range 1..19 (or -7..-1)"},
      {ZARVIN_MIN_FAST_LEVEL - 1, 1, -1, "level -8 out of range"},
      {ZARVIN_MAX_LEVEL + 1, 1, -1, "level 20 out of range"},
      {3, ZARVIN_MAX_THREADS + 1, -1, "threads 257 above the maximum of 256"},
      {3, 0xFFFFFFFFu, -1, "threads 4294967295"},
      {3, 1, 4, "reserved[4] is not 0"},
  };
  const Bytes input = mixed(100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    zarvin_options o = options_with(c.level, c.threads);
    if (c.reserved_index >= 0) o.reserved[c.reserved_index] = 1;
    zarvin_error error;
    const zarvin_code checked = zarvin_options_check(&o, &error);
    if (c.reason == nullptr) {
      EXPECT_EQ(checked, ZARVIN_OK) << error.message;
      // Accepted options are only checked; nothing is compressed with them here.
      continue;
    }
    EXPECT_EQ(checked, ZARVIN_ERROR_INVALID_ARGUMENT);
    EXPECT_NE(std::string(error.message).find(c.reason), std::string::npos) << error.message;
    // Every call that takes options refuses them the same way.
    Bytes dst(zarvin_compress_bound(input.size()));
    std::size_t size = 0;
    // The destination has the full bound, so the options are the only ground for refusal.
    EXPECT_EQ(zarvin_compress(input.data(), input.size(), dst.data(), dst.size(), &size, &o, nullptr),
              ZARVIN_ERROR_INVALID_ARGUMENT);
  }
}

TEST(Buffer, NullPointersAreRefusedNotFollowed) {
  std::uint8_t byte = 0;
  std::size_t size = 0;
  zarvin_error error;
  // Each call here has one null pointer that it needs, with the other arguments filled in. Most
  // also pass a null error, which has to be allowed.
  EXPECT_EQ(zarvin_compress(nullptr, 5, &byte, 1, &size, nullptr, &error), ZARVIN_ERROR_INVALID_ARGUMENT);
  EXPECT_STREQ(error.message, "src is NULL");
  EXPECT_EQ(zarvin_compress(&byte, 1, nullptr, 100, &size, nullptr, nullptr), ZARVIN_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(zarvin_compress(&byte, 1, &byte, 1, nullptr, nullptr, nullptr), ZARVIN_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(zarvin_decompress(nullptr, 3, &byte, 1, &size, nullptr, nullptr), ZARVIN_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(zarvin_content_size(&byte, 1, nullptr, nullptr), ZARVIN_ERROR_INVALID_ARGUMENT);
  // An empty input needs no pointer.
  Bytes dst(zarvin_compress_bound(0));
  // Callers depend on this, since the data() of an empty vector may be null.
  EXPECT_EQ(zarvin_compress(nullptr, 0, dst.data(), dst.size(), &size, nullptr, nullptr), ZARVIN_OK);
}

TEST(Library, VersionCodeNamesAndChecksums) {
  EXPECT_STREQ(zarvin_version_string(), ZARVIN_VERSION_STRING);
  EXPECT_EQ(zarvin_version_number(), static_cast<unsigned>(ZARVIN_VERSION_NUMBER));
  EXPECT_STREQ(zarvin_code_name(ZARVIN_ERROR_CORRUPT), "corrupt");
  EXPECT_STREQ(zarvin_code_name(static_cast<zarvin_code>(99)), "unknown");

  const char* digits = "123456789";
  // 0xCBF43926 is the well-known CRC-32 check value for these nine digits. The next two lines have
  // to reach it from the pieces "1234" and "56789".
  EXPECT_EQ(zarvin_crc32(0, digits, 9), 0xCBF43926u);
  // Passing the first piece's checksum as the start value continues it over the second piece.
  EXPECT_EQ(zarvin_crc32(zarvin_crc32(0, digits, 4), digits + 4, 5), 0xCBF43926u);
  // Here both pieces start from 0, so joining them needs the length of the second piece, 5.
  EXPECT_EQ(zarvin_crc32_combine(zarvin_crc32(0, digits, 4), zarvin_crc32(0, digits + 4, 5), 5), 0xCBF43926u);
  // A bound that does not fit in size_t is reported as 0, so a caller has to test for 0 before
  // allocating.
  EXPECT_EQ(zarvin_compress_bound(SIZE_MAX), 0u);
}

}  // namespace
}  // namespace zarvin::api_test
