// The C++ layer over the C interface, and the C interface used from C.
#include <gtest/gtest.h>

#include <zarvin/zarvin.hpp>

#include "tests/api/api_fixtures.h"

// C linkage is needed to match the name the C file defines.
extern "C" int api_test_c_round_trip(void);

namespace zarvin::api_test {
namespace {

TEST(CppLayer, BufferRoundTripAndRefusals) {
  const Bytes input = mixed(300000);
  Result<Bytes> stream = zarvin::compress(input, Options{.level = 5, .threads = 2});
  ASSERT_TRUE(stream) << stream.error().message();
  // The thread count is left out on purpose of the comparison: the bytes may not depend on it.
  const zarvin_options same = Options{.level = 5}.c_options();
  EXPECT_EQ(*stream, compressed(input, &same));
  Result<std::uint64_t> size = zarvin::content_size(*stream);
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, input.size());

  // The second argument caps the output. The exact content size is enough, and one byte less,
  // below, is refused.
  Result<Bytes> back = zarvin::decompress(*stream, input.size());
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_TRUE(*back == input);

  Result<Bytes> capped = zarvin::decompress(*stream, input.size() - 1);
  ASSERT_FALSE(capped);
  EXPECT_EQ(capped.error().code(), ZARVIN_ERROR_TOO_LARGE);

  Bytes damaged = *stream;
  damaged[damaged.size() / 2] ^= 1;
  Result<Bytes> refused = zarvin::decompress(damaged, input.size());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), ZARVIN_ERROR_CORRUPT);
  EXPECT_FALSE(refused.error().message().empty());

  Result<Bytes> bad_level = zarvin::compress(input, Options{.level = 0});
  ASSERT_FALSE(bad_level);
  // The layer hands on the C interface's reason word for word.
  EXPECT_EQ(bad_level.error().message(), "level 0 out of range 1..19 (or -7..-1)");
}

TEST(CppLayer, PushContextsInPieces) {
  const Bytes input = mixed(400000, 3);
  Result<Compressor> c = Compressor::create({.level = 4});
  ASSERT_TRUE(c);
  Bytes stream;
  // Pieces of 65537 bytes do not line up with 64 KiB boundaries. The 400000 bytes take seven
  // writes, the last of 6778 bytes, and each write appends to the same vector.
  for (std::size_t at = 0; at < input.size(); at += 65537) {
    const std::span<const std::uint8_t> all(input);
    ASSERT_TRUE(c->write(all.subspan(at, std::min<std::size_t>(65537, input.size() - at)), stream));
  }
  // The stream is complete only after finish(), so the comparison with the one-call result has to
  // wait for it.
  ASSERT_TRUE(c->finish(stream));
  Result<Bytes> one_call = zarvin::compress(input, Options{.level = 4});
  ASSERT_TRUE(one_call);
  EXPECT_EQ(stream, *one_call);

  Result<Decompressor> d = Decompressor::create();
  ASSERT_TRUE(d);
  Bytes back;
  ASSERT_TRUE(d->write(stream, back));
  EXPECT_TRUE(d->at_stream_end());
  ASSERT_TRUE(d->finish(back));
  EXPECT_TRUE(back == input);

  Bytes damaged = stream;
  damaged[damaged.size() / 3] ^= 2;
  Result<Decompressor> refusing = Decompressor::create();
  Bytes ignored;
  // The damage may be found by write() or only by finish(). finish() is called only if write()
  // succeeded, so `ended` holds the first failure.
  Result<void> fed = refusing->write(damaged, ignored);
  Result<void> ended = fed ? refusing->finish(ignored) : fed;
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().code(), ZARVIN_ERROR_CORRUPT);
  // Nothing decoded from the damaged frame may reach the caller's vector.
  EXPECT_TRUE(ignored.empty());

  // The options are checked at creation, before any data is pushed.
  Result<Compressor> refused = Compressor::create({.threads = ZARVIN_MAX_THREADS + 1});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), ZARVIN_ERROR_INVALID_ARGUMENT);
}

// With threads, end leaves the last frames decoding: a fault among them still fails
// finish(), after the output of the frames before it.
TEST(CppLayer, FinishReturnsAFaultOfTheFramesInFlight) {
  // One full chunk plus 3000000 bytes makes a second frame, which is the one to be damaged.
  const Bytes input = mixed(zarvin_chunk_length() + 3000000, 11);
  Result<Bytes> stream = zarvin::compress(input);
  ASSERT_TRUE(stream);
  Bytes damaged = *stream;
  zarvin_frame_info first;
  // The first frame's size is also the offset of the second. Halfway between it and the stream's
  // end is the middle of the second frame: with a first frame of 600 bytes in a stream of 1000,
  // byte 800.
  ASSERT_EQ(zarvin_peek_frame(damaged.data(), damaged.size(), 0, &first, nullptr), ZARVIN_OK);
  damaged[(first.frame_size + damaged.size()) / 2] ^= 0x10;  // amid the last frame's payloads
  Result<Decompressor> d = Decompressor::create({.threads = 4});
  ASSERT_TRUE(d);
  Bytes back;
  // The fault comes from whichever call finds it first.
  const Result<void> fed = d->write(damaged, back);
  const Result<void> ended = fed ? d->finish(back) : fed;
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().code(), ZARVIN_ERROR_CORRUPT);
  EXPECT_NE(ended.error().message().find("frame 2"), std::string::npos) << ended.error().message();
  // Exactly the first frame's content has to come out. This check stops the test on a mismatch,
  // since the comparison below relies on `back` being no longer than `input`.
  ASSERT_EQ(back.size(), zarvin_chunk_length());
  EXPECT_TRUE(std::equal(back.begin(), back.end(), input.begin()));
}

// A push refused by write() (bytes after a whole stream that are no stream) leaves in
// `out` the output of the frames before the fault, whatever the thread count.
TEST(CppLayer, WriteKeepsTheOutputBeforeARefusedPush) {
  const Bytes input = mixed(300000, 12);
  Result<Bytes> stream = zarvin::compress(input);
  ASSERT_TRUE(stream);
  const Bytes fed = concatenated(*stream, Bytes(64, 'x'));
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    Result<Decompressor> d = Decompressor::create({.threads = threads});
    ASSERT_TRUE(d);
    Bytes back;
    // The whole stream and the foreign bytes arrive in one push, so the call has to append its
    // output and still return the error.
    const Result<void> written = d->write(fed, back);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code(), ZARVIN_ERROR_CORRUPT);
    EXPECT_TRUE(back == input);
  }
}

// The C function returns 1 only if every step succeeded.
TEST(CLanguage, RoundTripFromC) { EXPECT_EQ(api_test_c_round_trip(), 1); }

}  // namespace
}  // namespace zarvin::api_test
