// The chunk length option: every writer (one call, push, descriptors, frames apart) makes
// the same frames of that length on any thread count, readers take them back, and lengths
// the writer cannot be set to are refused by name.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "tests/api/push_fixtures.h"

namespace zarvin::api_test {
namespace {

constexpr std::uint32_t kKiB = 1024;

zarvin_options with_chunk(std::uint32_t chunk_length, unsigned threads, int level = ZARVIN_DEFAULT_LEVEL) {
  zarvin_options o = ZARVIN_OPTIONS_INIT;
  o.level = level;
  o.chunk_length = chunk_length;
  o.threads = threads;
  return o;
}

// zarvin_compress_fd from a file holding `input` into another, read back.
Bytes compressed_through_files(const Bytes& input, const zarvin_options& options, zarvin_error& error) {
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  Bytes stream;
  if (in != nullptr && out != nullptr && std::fwrite(input.data(), 1, input.size(), in) == input.size() &&
      std::fflush(in) == 0 && std::fseek(in, 0, SEEK_SET) == 0 &&
      zarvin_compress_fd(fileno(in), fileno(out), &options, &error) == ZARVIN_OK) {
    stream.resize(static_cast<std::size_t>(::lseek(fileno(out), 0, SEEK_END)));
    if (::pread(fileno(out), stream.data(), stream.size(), 0) != static_cast<ssize_t>(stream.size())) stream.clear();
  }
  if (in != nullptr) std::fclose(in);
  if (out != nullptr) std::fclose(out);
  return stream;
}

// The stream's frames encoded one by one with zarvin_encode_frame, joined.
Bytes encoded_apart(const Bytes& input, const zarvin_options& options, std::size_t chunk) {
  Bytes joined;
  std::uint32_t crc = 0;
  for (std::uint64_t index = 0, offset = 0; offset < input.size() || index == 0; ++index) {
    const std::size_t n = std::min<std::size_t>(chunk, input.size() - offset);
    const zarvin_frame_position at = {index, offset, crc};
    Bytes frame(zarvin_frame_bound(n));
    std::size_t size = 0;
    zarvin_error error;
    if (zarvin_encode_frame(input.data() + offset, n, &at, offset + n == input.size() ? 1 : 0, &options, frame.data(),
                            frame.size(), &size, &error) != ZARVIN_OK) {
      ADD_FAILURE() << error.message;
      return {};
    }
    joined.insert(joined.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(size));
    crc = zarvin_crc32_combine(crc, zarvin_crc32(0, input.data() + offset, n), n);
    offset += n;
  }
  return joined;
}

TEST(ChunkLength, EveryWriterMakesTheSameFramesOfThatLength) {
  struct Case {
    std::uint32_t chunk_length;
    std::size_t input_length;
    int level = ZARVIN_DEFAULT_LEVEL;
  };
  const Case cases[] = {
      {ZARVIN_MIN_CHUNK_LENGTH, 5 * 64 * kKiB + 17},  // many frames from a small input
      {ZARVIN_MIN_CHUNK_LENGTH, 2 * 64 * kKiB},       // ends on a full chunk
      {192 * kKiB, 3 * 192 * kKiB - 1},
      {8 * 1024 * kKiB + 64 * kKiB, 8 * 1024 * kKiB + 64 * kKiB + 5000},  // two segments, the second short
      {0, 300 * kKiB},                                                  // the default: one frame
      {0, 2 * 2048 * kKiB + 5000, 1},  // level 1's own default: frames of 2 MiB
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "chunk length " << c.chunk_length << ", " << c.input_length << " bytes, level "
                                    << c.level);
    const std::size_t chunk = c.chunk_length == 0 ? zarvin_level_chunk_length(c.level) : c.chunk_length;
    const Bytes input = mixed(c.input_length, c.chunk_length);
    const zarvin_options one = with_chunk(c.chunk_length, 1, c.level);
    const zarvin_options all = with_chunk(c.chunk_length, 4, c.level);
    const Bytes stream = compressed(input, &one);
    ASSERT_FALSE(stream.empty());
    EXPECT_LE(stream.size(), zarvin_compress_bound(input.size()));
    EXPECT_TRUE(compressed(input, &all) == stream);

    // The frames: each but the last holds exactly the chunk length.
    std::size_t frames = 0;
    for (std::size_t at = 0; at < stream.size(); ++frames) {
      zarvin_frame_info info;
      ASSERT_EQ(zarvin_peek_frame(stream.data() + at, stream.size() - at, frames, &info, nullptr), ZARVIN_OK);
      EXPECT_EQ(info.content_size, info.last ? input.size() - frames * chunk : chunk);
      at += info.frame_size;
    }
    EXPECT_EQ(frames, std::max<std::size_t>(1, (input.size() + chunk - 1) / chunk));

    for (const zarvin_options* o : {&one, &all}) {
      SCOPED_TRACE(o->threads);
      const Pushed pushed = push_compress(input, 7 * kKiB + 3, 64 * kKiB, o);
      ASSERT_EQ(pushed.code, ZARVIN_OK) << pushed.reason;
      EXPECT_TRUE(pushed.out == stream);
      zarvin_error error;
      EXPECT_TRUE(compressed_through_files(input, *o, error) == stream) << error.message;
    }
    EXPECT_TRUE(encoded_apart(input, one, chunk) == stream);

    // Read back whole, pushed in pieces, and a frame apart at its place.
    Bytes back(input.size());
    std::size_t size = 0;
    ASSERT_EQ(zarvin_decompress(stream.data(), stream.size(), back.data(), back.size(), &size, &all, nullptr),
              ZARVIN_OK);
    EXPECT_TRUE(back == input);
    const Pushed decoded = push_decompress(stream, 4096, 4096, &all);
    ASSERT_EQ(decoded.code, ZARVIN_OK) << decoded.reason;
    EXPECT_TRUE(decoded.out == input);
    if (frames > 1) {  // the second frame, at the place a reader derives from the first
      zarvin_frame_info first, second;
      ASSERT_EQ(zarvin_peek_frame(stream.data(), stream.size(), 0, &first, nullptr), ZARVIN_OK);
      const std::uint8_t* at = stream.data() + first.frame_size;
      ASSERT_EQ(zarvin_peek_frame(at, stream.size() - first.frame_size, 1, &second, nullptr), ZARVIN_OK);
      const zarvin_frame_position place = {1, chunk, zarvin_crc32(0, input.data(), chunk)};
      Bytes out(second.content_size);
      zarvin_error error;
      ASSERT_EQ(zarvin_decode_frame(at, second.frame_size, &place, out.data(), out.size(), &size, &error), ZARVIN_OK)
          << error.message;
      EXPECT_TRUE(std::equal(out.begin(), out.end(), input.begin() + static_cast<std::ptrdiff_t>(chunk)));
    }
  }
}

TEST(ChunkLength, LengthsTheWriterCannotTakeAreRefusedByEveryCall) {
  const std::uint32_t refused[] = {1, ZARVIN_MIN_CHUNK_LENGTH - 1, ZARVIN_MIN_CHUNK_LENGTH + 1, 100000,
                                   ZARVIN_MAX_CHUNK_LENGTH + ZARVIN_CHUNK_LENGTH_UNIT, 0xFFFFFFFFu};
  const Bytes input = mixed(1000);
  for (const std::uint32_t length : refused) {
    SCOPED_TRACE(length);
    const zarvin_options o = with_chunk(length, 1);
    const std::string reason = "chunk length " + std::to_string(length) + " out of range";
    const auto refused_here = [&](zarvin_code code, const zarvin_error& error) {
      EXPECT_EQ(code, ZARVIN_ERROR_INVALID_ARGUMENT);
      EXPECT_NE(std::string(error.message).find(reason), std::string::npos) << error.message;
    };
    zarvin_error error;
    refused_here(zarvin_options_check(&o, &error), error);
    Bytes dst(zarvin_compress_bound(input.size()));
    std::size_t size = 0;
    refused_here(zarvin_compress(input.data(), input.size(), dst.data(), dst.size(), &size, &o, &error), error);
    EXPECT_EQ(zarvin_compressor_create(&o, &error), nullptr);
    EXPECT_EQ(error.code, ZARVIN_ERROR_INVALID_ARGUMENT);
    const zarvin_frame_position first = {0, 0, 0};
    refused_here(zarvin_encode_frame(input.data(), input.size(), &first, 1, &o, dst.data(), dst.size(), &size, &error),
                 error);
    refused_here(zarvin_compress_fd(-1, -1, &o, &error), error);  // before either descriptor is touched
  }
  // A decoder reads streams of any chunk length: the field is not its concern.
  const zarvin_options odd = with_chunk(1, 1);
  const Bytes stream = compressed(input);
  Bytes back(input.size());
  std::size_t size = 0;
  EXPECT_EQ(zarvin_decompress(stream.data(), stream.size(), back.data(), back.size(), &size, &odd, nullptr), ZARVIN_OK);

  // A chunk longer than the set length is refused where a frame is encoded apart.
  const zarvin_options small = with_chunk(ZARVIN_MIN_CHUNK_LENGTH, 1);
  const Bytes longer = mixed(ZARVIN_MIN_CHUNK_LENGTH + 1);
  Bytes dst(zarvin_frame_bound(longer.size()));
  const zarvin_frame_position first = {0, 0, 0};
  zarvin_error error;
  EXPECT_EQ(zarvin_encode_frame(longer.data(), longer.size(), &first, 1, &small, dst.data(), dst.size(), &size, &error),
            ZARVIN_ERROR_INVALID_ARGUMENT);
  EXPECT_NE(std::string(error.message).find("holds 65536"), std::string::npos) << error.message;

  // Each level's own length: the default level's is zarvin_chunk_length(); none for a level out of range.
  EXPECT_EQ(zarvin_level_chunk_length(ZARVIN_DEFAULT_LEVEL), zarvin_chunk_length());
  EXPECT_EQ(zarvin_level_chunk_length(ZARVIN_MAX_LEVEL), std::size_t{ZARVIN_MAX_CHUNK_LENGTH});
  EXPECT_EQ(zarvin_level_chunk_length(0), 0u);
  EXPECT_EQ(zarvin_level_chunk_length(ZARVIN_MIN_FAST_LEVEL - 1), 0u);
}

}  // namespace
}  // namespace zarvin::api_test
