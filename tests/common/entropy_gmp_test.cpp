// The 256-bit entropy that the pattern stage and the GMP orchestrator builds rely on:
// exact values and its distance from the single-precision entropy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/entropy_gmp.h"
#include "compress/statistics.h"

namespace zarvin {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(EntropyGmp, ExactValues) {
  Bytes each_once(256), each_2048(524288), two_values(1000), cycle8(10000);
  for (std::size_t i = 0; i < each_once.size(); ++i) each_once[i] = static_cast<std::uint8_t>(i);
  for (std::size_t i = 0; i < each_2048.size(); ++i) each_2048[i] = static_cast<std::uint8_t>(i * 97);
  for (std::size_t i = 0; i < two_values.size(); ++i) two_values[i] = i % 2 ? 0x10 : 0xEF;
  constexpr std::uint8_t kCycle8[8] = {1, 2, 3, 5, 8, 13, 21, 34};
  for (std::size_t i = 0; i < cycle8.size(); ++i) cycle8[i] = kCycle8[i % 8];
  struct Case {
    const char* name;
    Bytes data;
    float entropy;
  };
  const std::vector<Case> cases = {
      {"empty", {}, 0.0f},
      {"one value", Bytes(777, 0x5A), 0.0f},
      {"two values", two_values, 1.0f},
      {"each value once", each_once, 8.0f},
      {"each value 2048 times", each_2048, 8.0f},
      {"cycle of 8", cycle8, 3.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(calculate_entropy_gmp(c.data), c.entropy);
  }
}

TEST(EntropyGmp, CloseToSinglePrecisionOnRandomData) {
  std::srand(42);
  Bytes data(524288);
  for (auto& v : data) v = static_cast<std::uint8_t>(std::rand() % 256);
  const float gmp = calculate_entropy_gmp(data);
  const float single = calculate_entropy(data);
  EXPECT_NEAR(gmp, 7.9996, 0.0002);
  // A few units in the last place apart (two with this seed), never more than about ten.
  const float ulp = std::nextafter(gmp, 8.0f) - gmp;
  EXPECT_NE(gmp, single);
  EXPECT_LE(std::fabs(gmp - single), 10 * ulp) << gmp << " vs " << single;
}

}  // namespace
}  // namespace zarvin
