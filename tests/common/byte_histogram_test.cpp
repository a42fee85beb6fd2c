// The byte histogram against a byte-at-a-time count, on the shapes its shortcuts take:
// tails shorter than a word, runs that start, change value and end inside and across words.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "common/byte_histogram.h"

namespace zarvin {
namespace {

using Bytes = std::vector<std::uint8_t>;

ByteHistogram reference(const Bytes& data) {
  ByteHistogram counts{};
  for (std::uint8_t b : data) ++counts[b];
  return counts;
}

TEST(ByteHistogram, EqualsAPlainCount) {
  srand(17);
  Bytes random(10007);
  for (auto& b : random) b = static_cast<std::uint8_t>(rand());
  Bytes runs;
  for (int k = 0; k < 200; ++k) runs.insert(runs.end(), static_cast<std::size_t>(rand() % 40), static_cast<std::uint8_t>(rand() % 3));
  Bytes zero_then_one(64, 0);
  zero_then_one.insert(zero_then_one.end(), 21, 1);
  const std::vector<Bytes> inputs = {{}, {0}, {255}, Bytes(7, 5), Bytes(8, 5), Bytes(9, 5), Bytes(1000, 0),
                                     zero_then_one, runs, random};
  for (const Bytes& d : inputs) EXPECT_EQ(byte_histogram(d), reference(d)) << d.size();
}

}  // namespace
}  // namespace zarvin
