// The hybrid trial's chains against the kernels composed by hand, and their capacity limits.
#include <gtest/gtest.h>

#include <vector>

#include "compress/deflate_wrappers.h"
#include "compress/delta.h"
#include "compress/rle_stream.h"
#include "trials/hybrid_pipelines.h"

namespace zarvin::hybrid {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs of several lengths (so the RLE coding is shorter than the input) and lone 0xFF bytes.
Bytes sample() {
  Bytes d;
  for (int i = 0; i < 400; ++i) {
    d.insert(d.end(), static_cast<std::size_t>(i % 7 + 1), static_cast<std::uint8_t>(i * 37));
    if (i % 11 == 0) d.push_back(0xFF);
  }
  return d;
}

Bytes delta(const Bytes& in) {
  Bytes out(in.size());
  delta_encode(in, out);
  return out;
}

Bytes rle(const Bytes& in) {
  Bytes out(2 * in.size() + 1);
  out.resize(stream_rle::rle_encode(in, out).value());
  return out;
}

std::size_t gzip_size(const Bytes& in) {
  Bytes out(2 * in.size() + 64);
  return compress_gzip(in, out);
}

TEST(HybridPipelines, EachChainIsItsKernelsInOrder) {
  const Bytes data = sample();
  ASSERT_LT(rle(data).size(), data.size());  // RLE → Delta must gzip n bytes, not size
  const struct {
    Pipeline pipeline;
    std::size_t expected;
  } cases[] = {
      {Pipeline::kGzip, gzip_size(data)},
      {Pipeline::kDelta, gzip_size(delta(data))},
      {Pipeline::kRle, gzip_size(rle(data))},
      {Pipeline::kDeltaRle, gzip_size(rle(delta(data)))},
      {Pipeline::kRleDelta, gzip_size(delta(rle(data)))},
  };
  Bytes s1(2 * data.size() + 1), s2(2 * data.size() + 1), gz(2 * data.size());
  for (const auto& c : cases) {
    EXPECT_EQ(run_pipeline(c.pipeline, data, {s1, s2, gz}), c.expected) << static_cast<int>(c.pipeline);
  }
}

TEST(HybridPipelines, TooSmallScratchFailsWithoutOverrun) {
  const Bytes data(1000, 0xFF);  // every 0xFF run becomes a token: 12 bytes of coding
  Bytes s1(20, 0xAA), gz(2000);
  // A scratch 1 of 10 bytes holds neither the delta (1000 bytes) nor the RLE coding.
  for (Pipeline p : {Pipeline::kDelta, Pipeline::kRle, Pipeline::kDeltaRle, Pipeline::kRleDelta}) {
    EXPECT_EQ(run_pipeline(p, data, {std::span(s1).first(10), std::span(s1).first(10), gz}), std::nullopt);
    for (std::size_t i = 10; i < s1.size(); ++i) ASSERT_EQ(s1[i], 0xAA) << "overrun at " << i;
  }
}

}  // namespace
}  // namespace zarvin::hybrid
