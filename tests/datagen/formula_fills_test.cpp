// The formula fills: their first bytes, their wrap modulo 256 and the shortest spans.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "datagen/formula_fills.h"

namespace zarvin {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(FormulaFills, WorkedPrefixesAndShortSpans) {
  Bytes b(40);
  fill_linear(b, 7);
  EXPECT_EQ(b[1], 7);
  EXPECT_EQ(b[37], (7 * 37) % 256) << "wraps modulo 256";
  fill_fibonacci(b);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 8), (Bytes{1, 1, 2, 3, 5, 8, 13, 21}));
  EXPECT_EQ(b[13], 377 % 256) << "sums modulo 256";
  constexpr std::array<std::uint8_t, 3> kCycle = {9, 8, 7};
  fill_cycle(b, kCycle);
  EXPECT_EQ(b[0], 9);
  EXPECT_EQ(b[38], 7);
  Bytes one(1, 0);
  fill_fibonacci(one);
  EXPECT_EQ(one, Bytes{1});
  fill_fibonacci({});  // writes nothing
}

}  // namespace
}  // namespace zarvin
