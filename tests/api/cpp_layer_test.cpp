// The C++ layer over the C interface, and the C interface used from C.
#include <gtest/gtest.h>

#include <zarvin/zarvin.hpp>

#include "tests/api/api_fixtures.h"

extern "C" int api_test_c_round_trip(void);

namespace zarvin::api_test {
namespace {

TEST(CppLayer, BufferRoundTripAndRefusals) {
  const Bytes input = mixed(300000);
  Result<Bytes> stream = zarvin::compress(input, Options{.level = 5, .threads = 2});
  ASSERT_TRUE(stream) << stream.error().message();
  const zarvin_options same = Options{.level = 5}.c_options();
  EXPECT_EQ(*stream, compressed(input, &same));
  Result<std::uint64_t> size = zarvin::content_size(*stream);
  ASSERT_TRUE(size);
  EXPECT_EQ(*size, input.size());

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
  EXPECT_EQ(bad_level.error().message(), "level 0 out of range 1..19");
}

TEST(CLanguage, RoundTripFromC) { EXPECT_EQ(api_test_c_round_trip(), 1); }

}  // namespace
}  // namespace zarvin::api_test
