// The shared trial data sets: the blockchain layout of a 10 MiB buffer, cuts that end
// inside a field, and the staircase and series regions of the mixed set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "datagen/generators.h"

namespace zarvin {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kTenMiB = 10 * 1024 * 1024;
constexpr std::size_t kBlockHead = 68;       // timestamp and two 32-byte patterns
constexpr std::size_t kTransaction = 104;    // hash, amount, signature
constexpr std::size_t kSignatureAt = 40;     // offset of the signature in a transaction
constexpr std::uint8_t kGuard = 0xA5;

std::size_t block_bytes(std::uint32_t b) { return kBlockHead + kTransaction * (b % 10 + 5); }

std::size_t block_offset(std::uint32_t b) {
  std::size_t at = 0;
  for (std::uint32_t k = 1; k < b; ++k) at += block_bytes(k);
  return at;
}

std::uint32_t le32(const Bytes& d, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, d.data() + at, 4);
  return v;
}

Bytes blockchain(std::size_t size, std::size_t guard = 0) {
  Bytes d(size + guard, kGuard);
  std::srand(42);
  (void)generate_blockchain_data(std::span(d).first(size));
  return d;
}

TEST(TrialGenerators, BlockchainLayoutOfTenMiB) {
  Bytes d(kTenMiB);
  std::srand(42);
  EXPECT_EQ(generate_blockchain_data(d), 9931u);  // the block after the last one begun
  // Blocks 1..9929 are whole; block 9930 (five transactions) ends after 56 bytes of its
  // second transaction's signature.
  const std::size_t last = block_offset(9930);
  ASSERT_LT(last, kTenMiB);
  ASSERT_GT(last + block_bytes(9930), kTenMiB);
  EXPECT_EQ(last + kBlockHead + kTransaction + kSignatureAt + 56, kTenMiB);
  EXPECT_EQ(le32(d, last), 1698700600u + 600u * 9929u);
  EXPECT_EQ(d[last + 4 + 1], static_cast<std::uint8_t>(7 * 9930 + 13));
  EXPECT_EQ(d[last + 36 + 2], static_cast<std::uint8_t>(9930u * 9930u + 2));
  // The second transaction (t = 1): hash byte 0 and the amount 1000 + 9930 = 10930.
  const std::size_t t1 = last + kBlockHead + kTransaction;
  EXPECT_EQ(d[t1], static_cast<std::uint8_t>(17 * 9930 + 17));
  EXPECT_EQ(le32(d, t1 + 32), 10930u);
  EXPECT_EQ(le32(d, t1 + 36), 0u);
}

TEST(TrialGenerators, BlockchainCutInsideAFieldWritesOnlyWhatFits) {
  const std::size_t second = block_offset(2);
  const std::size_t amount = second + kBlockHead + 32;  // amount of block 2's first transaction
  const Bytes whole = blockchain(block_offset(4));
  for (std::size_t size : {std::size_t{0}, std::size_t{3}, second + 1, second + 3, amount + 1, amount + 7,
                           amount + 8 + 5, block_offset(3) - 1}) {
    SCOPED_TRACE(size);
    const Bytes cut = blockchain(size, 16);
    EXPECT_TRUE(std::equal(cut.begin(), cut.begin() + static_cast<std::ptrdiff_t>(size), whole.begin()));
    for (std::size_t i = size; i < cut.size(); ++i) ASSERT_EQ(cut[i], kGuard) << "written past the end at " << i;
  }
}

TEST(TrialGenerators, MixedRegions) {
  Bytes mixed(kTenMiB);
  std::srand(42);
  const MixedLayout layout = generate_mixed_data(mixed);
  EXPECT_EQ(layout.structured, 3145728u);
  EXPECT_EQ(layout.correlated, 4194304u);
  EXPECT_EQ(layout.random, 3145728u);
  for (std::size_t i = 0; i < layout.structured; ++i)
    ASSERT_EQ(mixed[i], static_cast<std::uint8_t>(i / 1024)) << i;  // runs of 1,024, wrapping every 256 KiB
  // With the reseed, the series region is the first 524,288 values of the time-series set.
  Bytes series(layout.correlated);
  std::srand(42);
  EXPECT_EQ(generate_timeseries_data(series), 524288u);
  EXPECT_TRUE(std::equal(series.begin(), series.end(), mixed.begin() + 3145728));
}

}  // namespace
}  // namespace zarvin
