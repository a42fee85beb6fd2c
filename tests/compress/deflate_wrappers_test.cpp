// The three gzip wrapper pairs write the same streams and differ only in how a stream
// that did not finish is reported.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "compress/deflate_wrappers.h"

namespace zarvin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Wrapper = std::size_t (*)(std::span<const std::uint8_t>, std::span<std::uint8_t>);

std::size_t internal_compress(std::span<const std::uint8_t> s, std::span<std::uint8_t> d) {
  return gzip_compress_internal(s, d);
}

struct Pair {
  const char* name;
  Wrapper compress, decompress;
  bool reports_cut_off;  // bytes of an unfinished stream are reported rather than 0
};

const Pair kPairs[] = {
    {"library", gzip_compress, gzip_decompress, true},
    {"bench/trials", compress_gzip, decompress_gzip, true},
    {"orchestrator", internal_compress, gzip_decompress_internal, false},
};

Bytes sample() {
  Bytes data(5000);
  srand(5);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i / 7 + rand() % 4);
  return data;
}

TEST(DeflateWrappers, RoundTripAndIdenticalStreams) {
  const Bytes data = sample();
  Bytes reference;
  for (const Pair& p : kPairs) {
    Bytes packed(2 * data.size());
    packed.resize(p.compress(data, packed));
    ASSERT_GT(packed.size(), kGzipHeaderSize) << p.name;
    EXPECT_EQ(packed[0], 0x1F) << p.name;
    EXPECT_EQ(packed[1], 0x8B) << p.name;
    if (reference.empty()) reference = packed;
    EXPECT_EQ(packed, reference) << p.name;
    Bytes out(data.size());
    EXPECT_EQ(p.decompress(packed, out), data.size()) << p.name;
    EXPECT_EQ(out, data) << p.name;
  }
}

TEST(DeflateWrappers, TooSmallCapacity) {
  const Bytes data = sample();
  for (const Pair& p : kPairs) {
    Bytes two(2);
    EXPECT_EQ(p.compress(data, two), p.reports_cut_off ? 2u : 0u) << p.name;
  }
  // Inflating into too little room: the library and bench pairs report what fit.
  Bytes packed(2 * data.size());
  packed.resize(gzip_compress(data, packed));
  for (const Pair& p : kPairs) {
    Bytes out(100);
    EXPECT_EQ(p.decompress(packed, out), p.reports_cut_off ? 100u : 0u) << p.name;
  }
}

TEST(DeflateWrappers, NonGzipAndTruncatedInput) {
  const Bytes abc = {'a', 'b', 'c'};
  const Bytes data = sample();
  Bytes packed(2 * data.size());
  packed.resize(gzip_compress(data, packed));
  const Bytes truncated(packed.begin(), packed.end() - 8);  // trailer missing
  for (const Pair& p : kPairs) {
    Bytes out(data.size());
    EXPECT_EQ(p.decompress(abc, out), 0u) << p.name;
    const std::size_t got = p.decompress(truncated, out);
    if (p.reports_cut_off)
      EXPECT_EQ(got, data.size()) << p.name;  // all data arrived, only the trailer is missing
    else
      EXPECT_EQ(got, 0u) << p.name;
  }
}

TEST(DeflateWrappers, OsCodeChangesOnlyTheHeaderByte) {
  const Bytes data = sample();
  Bytes plain(2 * data.size()), tagged(2 * data.size());
  plain.resize(gzip_compress_internal(data, plain));
  tagged.resize(gzip_compress_internal(data, tagged, 0));
  ASSERT_EQ(plain.size(), tagged.size());
  EXPECT_EQ(tagged[kGzipOsOffset], 0);
  tagged[kGzipOsOffset] = plain[kGzipOsOffset];
  EXPECT_EQ(plain, tagged);
}

// The growing inflate must report exactly what the single call does into a buffer of the
// same cap: complete, cut off at the cap, truncated, corrupt, or not gzip at all.
TEST(DeflateWrappers, GrowingInflateMatchesTheSingleCall) {
  Bytes big(300000);
  srand(9);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i % 1000 < 900 ? 0 : rand());
  Bytes packed(2 * big.size());
  packed.resize(gzip_compress(big, packed));
  Bytes corrupt = packed;
  corrupt[corrupt.size() / 2] ^= 0x5A;
  const Bytes truncated(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 3));
  for (const Bytes& in : {packed, corrupt, truncated, Bytes{'a', 'b', 'c'}, Bytes{}}) {
    for (std::size_t cap : {std::size_t{0}, std::size_t{1}, std::size_t{70000}, big.size(), 2 * big.size()}) {
      Bytes single(cap);
      single.resize(gzip_decompress(in, single));
      const auto grown = gzip_decompress_growing(in, cap);
      ASSERT_TRUE(grown.has_value());
      EXPECT_EQ(*grown, single) << "input " << in.size() << " cap " << cap;
    }
  }
}

}  // namespace
}  // namespace zarvin
