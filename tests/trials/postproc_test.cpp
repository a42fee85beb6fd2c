// The chunked gzip stream (complete, independent members) and the figures and marks of
// the post-processing report at their equalities.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <vector>

#include "compress/deflate_wrappers.h"
#include "trials/chunked_gzip.h"
#include "trials/postproc_figures.h"

namespace zarvin {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes noisy_steps(std::size_t n) {
  Bytes d(n);
  std::srand(7);
  for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(i % 3 == 0 ? std::rand() : i / 512);
  return d;
}

// Inflates one gzip member from the front of `in`; returns its bytes and how much input it used.
struct Member {
  Bytes plain;
  std::size_t used;
  bool complete;
};
Member inflate_member(std::span<const std::uint8_t> in, std::size_t limit) {
  Member m{Bytes(limit), 0, false};
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 31), Z_OK);
  z.next_in = const_cast<Bytes::value_type*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = m.plain.data();
  z.avail_out = static_cast<uInt>(limit);
  m.complete = inflate(&z, Z_FINISH) == Z_STREAM_END;
  m.used = z.total_in;
  m.plain.resize(z.total_out);
  inflateEnd(&z);
  return m;
}

TEST(ChunkedGzip, StreamIsOneCompleteMemberPerChunk) {
  constexpr std::size_t kChunk = 4096;
  for (std::size_t size : {std::size_t{10 * kChunk}, std::size_t{10 * kChunk + 100}}) {
    SCOPED_TRACE(size);
    const Bytes data = noisy_steps(size);
    Bytes out(2 * size);
    const std::size_t total = compress_gzip_chunked(data, kChunk, out);
    std::size_t at = 0, members = 0;
    Bytes restored;
    while (at < total) {
      const Member m = inflate_member(std::span(out).subspan(at, total - at), kChunk);
      ASSERT_TRUE(m.complete) << "member " << members;
      // Each member is what compress_gzip makes of its chunk alone.
      Bytes alone(2 * kChunk);
      const std::size_t start = members * kChunk;
      EXPECT_EQ(m.used, compress_gzip(std::span(data).subspan(start, std::min(kChunk, size - start)), alone));
      restored.insert(restored.end(), m.plain.begin(), m.plain.end());
      at += m.used;
      ++members;
    }
    EXPECT_EQ(at, total);
    EXPECT_EQ(members, (size + kChunk - 1) / kChunk);
    EXPECT_EQ(restored, data);
  }
}

TEST(ChunkedGzip, FullOutputCutsOffWithoutOverrun) {
  const Bytes data = noisy_steps(8 * 4096);
  Bytes out(1000 + 64, 0x5A);
  const std::size_t total = compress_gzip_chunked(data, 4096, std::span(out).first(1000));
  EXPECT_LE(total, 1000u);
  for (std::size_t i = 1000; i < out.size(); ++i) ASSERT_EQ(out[i], 0x5A) << i;
  EXPECT_EQ(compress_gzip_chunked({}, 4096, out), 0u);
}

TEST(PostprocFigures, EqualitiesAndSigns) {
  using namespace postproc;
  constexpr std::uint64_t kS = 5050000, kC = 5114765;
  // A size equal to S: 0 % and "Worse" (no mark); equal to C: no insight line and 0.00 %.
  EXPECT_EQ(percent_above(kS, kS), 0.0);
  EXPECT_FALSE(better_than_single(kS, kS));
  EXPECT_TRUE(better_than_single(kS - 1, kS));
  EXPECT_EQ(improvement_percent(kC, kC), 0.0);
  EXPECT_FALSE(improves_chunks(kC, kC));
  EXPECT_TRUE(improves_chunks(kC - 1, kC));
  // A chunked stream below the baseline: negative overhead and a negative KB figure.
  EXPECT_LT(percent_above(kS - 2048, kS), 0.0);
  EXPECT_DOUBLE_EQ(signed_difference_kb(kS - 2048, kS), -2.0);
  EXPECT_DOUBLE_EQ(signed_difference_kb(kC, kS), 63.2470703125);
  // Quotients in single precision, finished in double.
  EXPECT_EQ(percent_above(kC, kS), (static_cast<double>(static_cast<float>(kC) / static_cast<float>(kS)) - 1.0) * 100.0);
  EXPECT_EQ(ratio(10485760, kS), 10485760.0f / 5050000.0f);
}

}  // namespace
}  // namespace zarvin
