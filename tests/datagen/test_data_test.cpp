// The programs' test data: region layout and the order in which rand() is drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "datagen/test_data.h"

namespace zarvin::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Rebuilds a 100-byte buffer by repeating the seeded draws in the same order, then checks the
// staircase of a 10 MiB one.
TEST(TestData, HundredBytesHoldStaircaseDoublesAndNoise) {
  Bytes data(100, 0xEE);
  srand(42);
  generate_test_data(data);

  srand(42);
  Bytes expected(100, 0);
  double walk = 0.0;
  for (int k = 0; k < 5; ++k) {
    // The walk step is drawn before the value's own noise; swapping the two draws would change the
    // doubles.
    walk = (rand() % 100 - 50) * 0.001 + walk;
    const double value = (rand() % 100 - 50) * 0.01 + (20.5 + walk);
    std::memcpy(&expected[30 + 8 * k], &value, 8);
  }
  for (std::size_t i = 70; i < 100; ++i) expected[i] = static_cast<std::uint8_t>(rand() % 256);
  EXPECT_EQ(data, expected);
}

TEST(TestData, StaircaseSegmentsOpenWithZero) {
  Bytes data(10485760);
  srand(42);
  generate_test_data(data);
  for (std::size_t i = 0; i < 2048; ++i) ASSERT_EQ(data[i], i < 1024 ? 0 : 1) << i;
  // A segment spans 512 steps of 1024 bytes, two full wraps of the byte value, so the next starts
  // at 0.
  for (std::size_t s = 0; s < 6; ++s) EXPECT_EQ(data[s * 524288], 0) << "segment " << s;
  EXPECT_EQ(data[3145727], 3071 % 256);  // last staircase byte
}

}  // namespace
}  // namespace zarvin::test
