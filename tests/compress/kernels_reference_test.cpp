// The word-at-a-time and vector kernels against plain byte-at-a-time references: same
// bytes, same failures at every capacity, nothing written past the result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "compress/delta.h"
#include "compress/rle_format.h"
#include "compress/rle_library.h"
#include "compress/rle_stream.h"
#include "compress/statistics.h"
#include "fuzz/reference.h"

namespace zarvin {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Coder = std::optional<std::size_t> (*)(std::span<const std::uint8_t>, std::span<std::uint8_t>) noexcept;
constexpr std::uint8_t kSentinel = 0x5C;

// The plain models the fuzz targets compare with, written from the format's rules.
Bytes reference_encode(const Bytes& src, bool value_first) { return fuzz::reference::rle_encode(src, !value_first); }
Bytes reference_decode(const Bytes& src, bool value_first) { return *fuzz::reference::rle_decode(src, !value_first); }

// Inputs that mix literal stretches, markers, pairs and long runs at every alignment.
std::vector<Bytes> inputs() {
  std::vector<Bytes> all;
  srand(1234);
  for (int k = 0; k < 300; ++k) {
    Bytes d;
    const std::size_t len = static_cast<std::size_t>(rand() % (k < 200 ? 70 : 3000));
    const int style = k % 5;
    while (d.size() < len) {
      const int r = rand() % 100;
      std::size_t run = 1;
      if (style == 1 || r < 10) run = static_cast<std::size_t>(1 + rand() % 600);
      else if (r < 25) run = 2;
      std::uint8_t v = static_cast<std::uint8_t>(rand());
      if (style == 2 || r % 13 == 0) v = 0xFF;
      if (style == 3) v = static_cast<std::uint8_t>(rand() % 3);
      d.insert(d.end(), std::min(run, len - d.size()), v);
    }
    all.push_back(std::move(d));
  }
  return all;
}

struct Format {
  const char* name;
  Coder encode, decode;
  bool value_first;
};
const Format kFormats[] = {
    {"library", library_rle::rle_encode, library_rle::rle_decode, true},
    {"stream", stream_rle::rle_encode, stream_rle::rle_decode, false},
};

// Runs `coder` into a buffer of exactly `cap` bytes followed by sentinels. `wrote_past`:
// a byte past the result (past the capacity, for a failed call) was touched.
std::optional<Bytes> run_capped(Coder coder, const Bytes& src, std::size_t cap, bool& wrote_past) {
  Bytes dst(cap + 32, kSentinel);
  const auto n = coder(src, std::span(dst).first(cap));
  wrote_past = false;
  for (std::size_t i = n.value_or(cap); i < dst.size(); ++i) wrote_past |= dst[i] != kSentinel;
  if (!n) return std::nullopt;
  dst.resize(*n);
  return dst;
}

TEST(KernelsAgainstReference, RleEncodeAndDecodeAtEveryCapacityEdge) {
  for (const Format& f : kFormats) {
    for (const Bytes& in : inputs()) {
      const Bytes coded = reference_encode(in, f.value_first);
      for (std::size_t cap : {coded.size(), coded.size() + 1, coded.size() + 17, rle_max_encoded_size(in.size())}) {
        bool past = false;
        const auto got = run_capped(f.encode, in, cap, past);
        ASSERT_TRUE(got) << f.name << " " << in.size();
        ASSERT_EQ(*got, coded) << f.name << " " << in.size();
        ASSERT_FALSE(past) << f.name;
      }
      for (std::size_t short_by = 1; short_by <= 3 && short_by <= coded.size(); ++short_by) {
        bool past = false;
        ASSERT_FALSE(run_capped(f.encode, in, coded.size() - short_by, past)) << f.name;
        ASSERT_FALSE(past) << f.name;  // a failed call may fill the buffer, never beyond it
      }
      // Decoding the coding, and decoding the raw bytes as if they were a coding.
      for (const Bytes& src : {coded, in}) {
        const Bytes plain = reference_decode(src, f.value_first);
        bool past = false;
        const auto got = run_capped(f.decode, src, plain.size(), past);
        ASSERT_TRUE(got) << f.name;
        ASSERT_EQ(*got, plain) << f.name;
        ASSERT_FALSE(past) << f.name;
        if (!plain.empty()) {
          ASSERT_FALSE(run_capped(f.decode, src, plain.size() - 1, past)) << f.name;
          ASSERT_FALSE(past) << f.name;
        }
      }
    }
  }
}

TEST(KernelsAgainstReference, DeltaAndStatistics) {
  for (const Bytes& in : inputs()) {
    Bytes coded(in.size() + 32, kSentinel), back(in.size() + 32, kSentinel);
    delta_encode(in, coded);
    delta_decode(std::span(coded).first(in.size()), back);
    std::uint8_t acc = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
      ASSERT_EQ(coded[i], static_cast<std::uint8_t>(in[i] - (i ? in[i - 1] : 0)));
      acc = static_cast<std::uint8_t>(acc + coded[i]);
      ASSERT_EQ(back[i], acc);
    }
    for (std::size_t i = in.size(); i < back.size(); ++i) ASSERT_EQ(back[i], kSentinel);

    std::uint64_t counts[256] = {};
    for (std::uint8_t b : in) ++counts[b];
    float h = 0.0f;
    for (int v = 0; v < 256; ++v) {
      if (counts[v] == 0) continue;
      const float p = static_cast<float>(counts[v]) / static_cast<float>(in.size());
      h -= p * log2f(p);
    }
    ASSERT_EQ(calculate_entropy(in), h) << in.size();
  }
}

}  // namespace
}  // namespace zarvin
