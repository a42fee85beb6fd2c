// The precision trial's two entropies and its recommendation threshold; its own blockchain set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/gmp_number.h"
#include "compress/statistics.h"
#include "trials/gmp_recommendation.h"
#include "trials/precision_blockchain.h"
#include "trials/precision_entropy.h"

namespace zarvin::precision {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The preset -1 exposes a routine that leaves its result unwritten, above all for empty input,
// where 0 is expected.
double gmp_entropy(std::span<const std::uint8_t> d) {
  MpFloat g;
  mpf_set_d(g, -1.0);
  calculate_entropy_gmp(d, g);
  return mpf_get_d(g);
}

// Σ −p log2 p in long double: what the 256-bit routine approaches (its log is double).
double reference_entropy(const Bytes& d) {
  std::uint64_t counts[256] = {};
  for (std::uint8_t b : d) ++counts[b];
  long double h = 0;
  for (std::uint64_t c : counts) {
    // A value that does not occur must be skipped: 0 times log2(0) is NaN and would spoil the sum.
    // For 500 bytes each of two values, p is 0.5 twice and the sum is 0.5 + 0.5 = 1 bit.
    if (c == 0) continue;
    const long double p = static_cast<long double>(c) / static_cast<long double>(d.size());
    h -= p * std::log2(p);
  }
  return static_cast<double>(h);
}

TEST(PrecisionEntropy, KnownValuesAndSinglePrecisionTwin) {
  Bytes uniform(256 * 40);
  for (std::size_t i = 0; i < uniform.size(); ++i) uniform[i] = static_cast<std::uint8_t>(i);
  Bytes halves(1000, 3);
  std::fill(halves.begin() + 500, halves.end(), 9);
  Bytes noise(100000);
  std::srand(11);
  for (auto& b : noise) b = static_cast<std::uint8_t>(std::rand());
  const struct {
    const char* what;
    Bytes data;
  } cases[] = {{"empty", {}}, {"one value", Bytes(777, 0x41)}, {"two halves", halves},
               {"uniform", uniform}, {"noise", noise}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const double ref = c.data.empty() ? 0.0 : reference_entropy(c.data);
    EXPECT_NEAR(gmp_entropy(c.data), ref, 1e-13);
    const float single = calculate_entropy_double(c.data);
    const float shared = calculate_entropy(c.data);
    // Compares the bits, so the two routines must agree exactly; == would let 0.0 and -0.0 pass as
    // equal.
    EXPECT_EQ(std::memcmp(&single, &shared, sizeof single), 0);
  }
  EXPECT_EQ(gmp_entropy({}), 0.0);
  EXPECT_EQ(gmp_entropy(Bytes(777, 0x41)), 0.0);
}

TEST(PrecisionEntropy, RecommendationOnlyAboveOneMillionth) {
  EXPECT_FALSE(gmp_recommended(1e-6));
  EXPECT_TRUE(gmp_recommended(std::nextafter(1e-6, 1.0)));
  EXPECT_FALSE(gmp_recommended(std::nextafter(1e-6, 0.0)));
  EXPECT_FALSE(gmp_recommended(0.0));
  // Ordered comparisons with NaN are false, so NaN must give no recommendation.
  EXPECT_FALSE(gmp_recommended(std::nan("")));
}

TEST(PrecisionBlockchain, LayoutAndCuts) {
  constexpr std::size_t kTenMiB = 10 * 1024 * 1024;
  Bytes d(kTenMiB);
  std::srand(5);
  const int expected_next = std::rand();
  std::srand(5);
  EXPECT_EQ(generate_blockchain_data(d), 104858u);  // 104,857 whole blocks and one begun
  EXPECT_EQ(std::rand(), expected_next);            // draws no random numbers
  // Blocks take 100 bytes, so the last one begins at 10,485,700 and has 60 bytes left: a 4-byte
  // timestamp and 56 bytes of pattern.
  const std::size_t last = 104857 * kBlockBytes;
  std::uint32_t ts;
  std::memcpy(&ts, d.data() + last, 4);
  EXPECT_EQ(ts, 1698700600u + 600u * 104857u);
  EXPECT_EQ(last + 4 + 56, kTenMiB);
  // A pattern byte is 7 times the block number, counted from 1, plus its index, modulo 256: here
  // 734,061 gives 109.
  EXPECT_EQ(d[last + 4 + 55], static_cast<std::uint8_t>(7 * 104858 + 55));
  EXPECT_EQ(d[4], 7);  // block 1, byte 0
  // A timestamp that does not fit whole is not written; a cut pattern stops at the end.
  for (std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{203}, std::size_t{250}}) {
    Bytes cut(size + 8, 0xC3);
    const std::size_t blocks = generate_blockchain_data(std::span(cut).first(size));
    // A block counts once its timestamp fits. With 100-byte blocks, (203 + 96) / 100 = 2, so bytes
    // 200 to 202 stay untouched; (250 + 96) / 100 = 3, and the third block is cut after 50 bytes.
    EXPECT_EQ(blocks, (size + kBlockBytes - 4) / kBlockBytes) << size;
    const std::size_t written = std::min(size, blocks * kBlockBytes);
    EXPECT_TRUE(std::equal(cut.begin(), cut.begin() + static_cast<std::ptrdiff_t>(written), d.begin())) << size;
    for (std::size_t i = written; i < cut.size(); ++i) ASSERT_EQ(cut[i], 0xC3) << size << " at " << i;
  }
}

}  // namespace
}  // namespace zarvin::precision
