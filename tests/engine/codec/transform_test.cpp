// Each transform against its inverse on every length class and stride, through the decoder
// with a stored coder (so the recipe's dispatch is checked too), and the kernels' own rules.
#include <gtest/gtest.h>

#include "engine/codec/byte_planes.h"
#include "engine/codec/lane_delta.h"
#include "engine/codec/predicted_planes.h"
#include "engine/codec/run_length.h"
#include "engine/codec/segment_codec.h"
#include "engine/codec/transform.h"
#include "engine/codec/word_delta.h"
#include "tests/engine/codec/codec_data.h"

namespace zarvin::codec {
namespace {

using testing::Bytes;

// Value-by-value models of the plane kernels, written from their rules: the kernels take
// values by vectors and blocks, and must write and restore exactly these bytes.
std::uint64_t value_at(const Bytes& b, std::size_t v, std::size_t width) {
  std::uint64_t w = 0;
  for (std::size_t j = 0; j < width; ++j) w |= std::uint64_t{b[v * width + j]} << (8 * j);
  return w;
}

std::uint64_t rotate_model(std::uint64_t w, unsigned r, unsigned bits, bool left) {
  const std::uint64_t mask = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  if (r == 0) return w;
  return left ? ((w << r) | (w >> (bits - r))) & mask : ((w >> r) | (w << (bits - r))) & mask;
}

// Predicted planes in arbitrary precision of `bits`: residual, zigzag, rotation, planes.
Bytes predicted_model(const Bytes& src, const PredictorParams& p, unsigned rotation) {
  const std::size_t k = p.width;
  const unsigned bits = 8 * p.width;
  const std::uint64_t mask = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
  const std::size_t m = src.size() / k;
  Bytes out(src.size() + 1);
  out[0] = static_cast<std::uint8_t>(rotation);
  std::uint64_t prediction[2] = {0, 0};
  for (std::size_t v = 0; v < m; ++v) {
    std::uint64_t& pr = prediction[v % p.channels];
    const std::uint64_t r = (value_at(src, v, k) - pr) & mask;
    const bool negative = (r >> (bits - 1)) != 0;
    const std::uint64_t z = ((r << 1) ^ (negative ? mask : 0)) & mask;
    // the prediction moves by r / 2^shift rounded half up (the first value: by r)
    const unsigned shift = v < p.channels ? 0 : p.shift;
    if (shift == 0) {
      pr = (pr + r) & mask;
    } else {
      const std::uint64_t down = (r >> shift) | (negative ? mask & ~(mask >> shift) : 0);
      pr = (pr + down + ((r >> (shift - 1)) & 1)) & mask;
    }
    const std::uint64_t planar = rotate_model(z, rotation, bits, false);
    for (std::size_t j = 0; j < k; ++j) out[1 + j * m + v] = static_cast<std::uint8_t>(planar >> (8 * j));
  }
  std::copy(src.begin() + static_cast<std::ptrdiff_t>(m * k), src.end(), out.begin() + 1 + static_cast<std::ptrdiff_t>(m * k));
  return out;
}

// Each width, channel count, a spread of shifts and rotations; values counts around the
// kernels' vector (16 values) and block (256 values) lengths, with and without a tail; data
// with small steps and with the widest ones (noise, and values at the ends of the range).
TEST(Transforms, PlaneKernelsMatchValueByValueModels) {
  const std::size_t counts[] = {1, 2, 3, 15, 16, 17, 18, 19, 33, 47, 255, 256, 257, 258, 529};
  Bytes extremes;
  const std::uint8_t ends[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0xFE};
  for (std::size_t i = 0; i < 529 * 8 + 7; ++i) extremes.push_back(ends[(i / 8 * 7 + i / 3) % 6]);
  SegmentDecoder decoder;
  for (std::uint8_t width : {2, 4, 8}) {
    for (std::size_t count : counts) {
      for (std::size_t tail : {std::size_t{0}, std::size_t{width} - 1}) {
        const std::size_t n = count * width + tail;
        // A walk across a quarter of the range and across 0: the encoder's wide runs need
        // the values within a quarter, of the quarters as they are or moved by an eighth.
        Bytes crossing(n);
        for (std::size_t i = 0; i < n; ++i) {
          const std::size_t j = i / width;
          const std::uint64_t v = j < count / 2 ? (std::uint64_t{1} << (8 * width - 2)) + 13 * j - 200 : 13 * (j - count / 2) - 200;
          crossing[i] = static_cast<std::uint8_t>(v >> (8 * (i % width)));
        }
        const Bytes inputs[] = {testing::noise_bytes(n), testing::int32_series(n), testing::pcm16(n),
                                Bytes(extremes.begin(), extremes.begin() + static_cast<std::ptrdiff_t>(n)), crossing};
        for (const Bytes& src : inputs) {
          for (std::uint8_t channels : {1, 2}) {
            for (std::uint8_t shift : {0, 1, 3, 7}) {
              for (unsigned rotation : {0u, 1u, 8u * width - 1}) {
                const PredictorParams p{width, channels, shift};
                const std::string what = "width " + std::to_string(width) + " channels " + std::to_string(channels) +
                                         " shift " + std::to_string(shift) + " rotation " + std::to_string(rotation) +
                                         " n=" + std::to_string(n);
                const Bytes model = predicted_model(src, p, rotation);
                Bytes coded(n + 1);
                predicted_planes_encode(src, coded, p, rotation);
                ASSERT_EQ(coded, model) << what;
                // The inverse on planes of noise: every byte string is some segment's planes.
                Bytes planes = testing::noise_bytes(n + 1, static_cast<unsigned>(n));
                planes[0] = static_cast<std::uint8_t>(rotation);
                Bytes restored(n);
                ASSERT_TRUE(predicted_planes_decode(planes, restored, p).ok()) << what;
                Bytes again(n + 1);
                predicted_planes_encode(restored, again, p, rotation);
                ASSERT_EQ(again, planes) << what;
                ASSERT_TRUE(predicted_planes_decode(model, restored, p).ok()) << what;
                ASSERT_EQ(restored, src) << what;
              }
            }
          }
          // Word delta writes the residual planes of shift 0, one channel, no rotation.
          const Bytes model = predicted_model(src, {width, 1, 0}, 0);
          Bytes coded(n);
          word_delta_planes_encode(src, coded, width);
          ASSERT_TRUE(std::equal(coded.begin(), coded.end(), model.begin() + 1)) << "word delta " << int(width) << " n=" << n;
          Bytes restored(n);
          word_delta_planes_decode(coded, restored, width);
          ASSERT_EQ(restored, src) << "word delta " << int(width) << " n=" << n;
        }
      }
    }
  }
}

TEST(Transforms, EveryPlanComesBackThroughTheDecoder) {
  const TransformPlan plans[] = {
      {Transform::kNone, 1},          {Transform::kByteDelta, 1},        {Transform::kLaneDelta, 2},
      {Transform::kLaneDelta, 4},     {Transform::kLaneDelta, 8},        {Transform::kBytePlanes, 2},
      {Transform::kBytePlanes, 4},    {Transform::kBytePlanes, 8},       {Transform::kBytePlanesDelta, 2},
      {Transform::kBytePlanesDelta, 4}, {Transform::kBytePlanesDelta, 8}, {Transform::kRunLength, 1},
      {Transform::kWordDeltaPlanes, 2}, {Transform::kWordDeltaPlanes, 4}, {Transform::kWordDeltaPlanes, 8},
      {Transform::kLaneDelta, 3},       {Transform::kBytePlanes, 32},     {Transform::kBytePlanesDelta, 255},
      {Transform::kBytePlanesDelta, 24},
      // Predicted planes: each width, one and two channels, shifts and rotations to the ends.
      {Transform::kPredictedPlanes, pack_predictor({2, 1, 0}), 0},
      {Transform::kPredictedPlanes, pack_predictor({2, 2, 1}), 5},
      {Transform::kPredictedPlanes, pack_predictor({4, 1, 3}), 0},
      {Transform::kPredictedPlanes, pack_predictor({4, 2, 7}), 31},
      {Transform::kPredictedPlanes, pack_predictor({8, 1, 2}), 12},
      {Transform::kPredictedPlanes, pack_predictor({8, 2, 5}), 63},
  };
  // Lengths around the strides (short of one value, one value and a tail) and larger.
  // Long records are split by tiles of values: 20011 bytes cross several.
  const std::size_t sizes[] = {0, 1, 2, 3, 7, 8, 9, 15, 17, 130, 131, 1000, 4097, 20011};
  SegmentDecoder decoder;
  for (const TransformPlan& plan : plans) {
    for (std::size_t n : sizes) {
      for (const Bytes& segment :
           {testing::noise_bytes(n), testing::run_bytes(n), testing::int32_series(n), testing::pcm16(n)}) {
        Bytes coded(2 * n + 2);
        const std::optional<std::size_t> m = apply_transform(plan, segment, coded);
        ASSERT_TRUE(m.has_value()) << transform_name(plan.transform) << " n=" << n;
        coded.resize(*m);
        if (plan.transform != Transform::kRunLength) {
          EXPECT_EQ(coded.size(), transform_room(plan, n));
        }
        Bytes restored(n);
        const Status st = decoder.decode({plan.transform, plan.stride, Coder::kStored}, coded, restored);
        ASSERT_TRUE(st.ok()) << transform_name(plan.transform) << "/" << int(plan.stride) << " n=" << n << ": "
                             << st.message();
        EXPECT_EQ(restored, segment) << transform_name(plan.transform) << "/" << int(plan.stride) << " n=" << n;
      }
    }
  }
}

// Byte planes and lane delta against their rules, at the strides with vector loops (2, 4, 8),
// long records of whole groups of 8 planes and with a remainder (16, 24, 32, 255) and odd
// ones; value counts around the vector length (16), with and without a tail, and past a
// block of long records (256 values of 255 bytes).
TEST(Transforms, ByteKernelsMatchByteByByteModels) {
  const std::size_t counts[] = {1, 15, 16, 17, 31, 63, 64, 65, 80, 127, 128, 129, 200, 300};
  for (std::size_t k : {1, 2, 3, 4, 8, 16, 24, 32, 255}) {
    for (std::size_t count : counts) {
      for (std::size_t tail : {std::size_t{0}, k - 1}) {
        const std::size_t n = count * k + tail;
        const std::size_t m = n / k;
        for (const Bytes& src : {testing::noise_bytes(n, static_cast<unsigned>(n)), testing::records24(n)}) {
          for (bool delta : {false, true}) {
            Bytes model(n);
            for (std::size_t v = 0; v < m; ++v) {
              for (std::size_t j = 0; j < k; ++j) {
                const std::uint8_t before = delta && v > 0 ? src[(v - 1) * k + j] : 0;
                model[j * m + v] = static_cast<std::uint8_t>(src[v * k + j] - before);
              }
            }
            std::copy(src.begin() + static_cast<std::ptrdiff_t>(m * k), src.end(), model.begin() + static_cast<std::ptrdiff_t>(m * k));
            const std::string what = "stride " + std::to_string(k) + (delta ? " delta" : "") + " n=" + std::to_string(n);
            Bytes planes(n);
            byte_planes_split(src, planes, k, delta);
            ASSERT_EQ(planes, model) << what;
            Bytes restored(n);
            byte_planes_join(planes, restored, k, delta);
            ASSERT_EQ(restored, src) << what;
          }
          Bytes lanes(n);
          for (std::size_t i = 0; i < n; ++i) lanes[i] = static_cast<std::uint8_t>(src[i] - (i >= k ? src[i - k] : 0));
          Bytes coded(n);
          lane_delta_encode(src, coded, k);
          ASSERT_EQ(coded, lanes) << "lane delta " << k << " n=" << n;
          lane_delta_decode(coded, k);
          ASSERT_EQ(coded, src) << "lane delta " << k << " n=" << n;
        }
      }
    }
  }
}

TEST(Transforms, KernelsWriteTheDocumentedBytes) {
  const Bytes v = {10, 20, 30, 41, 52, 63, 77};
  Bytes d(v.size());
  lane_delta_encode(v, d, 2);
  EXPECT_EQ(d, (Bytes{10, 20, 20, 21, 22, 22, 25}));
  Bytes p(v.size());
  byte_planes_split(v, p, 2, false);  // values (10,20) (30,41) (52,63), tail 77
  EXPECT_EQ(p, (Bytes{10, 30, 52, 20, 41, 63, 77}));
  byte_planes_split(v, p, 2, true);
  EXPECT_EQ(p, (Bytes{10, 20, 22, 20, 21, 22, 77}));
  // Word delta: 0x0100 then 0x00FF; the step -1 borrows across the bytes and maps to 1.
  const Bytes words = {0x00, 0x01, 0xFF, 0x00, 0x33};
  Bytes wp(words.size());
  word_delta_planes_encode(words, wp, 2);
  EXPECT_EQ(wp, (Bytes{0x00, 0x01, 0x02, 0x00, 0x33}));
  // The widest steps wrap: 0 after 0xFFFFFFFF is +1, mapped to 2.
  const Bytes wrap = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
  Bytes wq(wrap.size());
  word_delta_planes_encode(wrap, wq, 4);
  EXPECT_EQ(wq, (Bytes{0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
  // Predicted planes, 16-bit values, shift 1: 100 against 0, then 104 against 100 (the
  // first value), then 96 against 100 + 4/2 = 102; residuals 100, 4, -6 map to 200, 8, 11.
  const Bytes series = {100, 0, 104, 0, 96, 0, 0x77};
  Bytes pp(series.size() + 1);
  predicted_planes_encode(series, pp, {2, 1, 1}, 0);
  EXPECT_EQ(pp, (Bytes{0, 200, 8, 11, 0, 0, 0, 0x77}));
  // Rotated by one bit, the sign bit of 11 moves to the top of the value.
  predicted_planes_encode(series, pp, {2, 1, 1}, 1);
  EXPECT_EQ(pp, (Bytes{1, 100, 4, 5, 0, 0, 0x80, 0x77}));
  // Two channels keep a prediction each: 10 and 1000, then steps of 2 and 3.
  const Bytes stereo = {10, 0, 0xE8, 0x03, 12, 0, 0xEB, 0x03};
  Bytes ps(stereo.size() + 1);
  predicted_planes_encode(stereo, ps, {2, 2, 0}, 0);
  EXPECT_EQ(ps, (Bytes{0, 20, 0xD0, 4, 6, 0, 0x07, 0, 0}));
  // Rounding is half up: residual 3 at shift 1 moves the prediction by 2, -3 by -1.
  EXPECT_EQ(next_prediction<std::uint16_t>(0, 3, 1), 2);
  EXPECT_EQ(next_prediction<std::uint16_t>(0, static_cast<std::uint16_t>(-3), 1), static_cast<std::uint16_t>(-1));
  // The widest residual wraps: 0 after 0xFFFFFFFF is +1.
  const Bytes wrap32 = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
  Bytes pw(wrap32.size() + 1);
  predicted_planes_encode(wrap32, pw, {4, 1, 0}, 0);
  EXPECT_EQ(pw, (Bytes{0, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
  // Deltas wrap modulo 256.
  const Bytes w = {250, 5};
  Bytes wd(2);
  lane_delta_encode(w, wd, 1);
  EXPECT_EQ(wd, (Bytes{250, 11}));
}

TEST(Transforms, PredictorParameterByte) {
  for (std::uint8_t width : {2, 4, 8}) {
    for (std::uint8_t channels : {1, 2}) {
      for (std::uint8_t shift = 0; shift <= kMaxPredictorShift; ++shift) {
        const PredictorParams p{width, channels, shift};
        EXPECT_EQ(unpack_predictor(pack_predictor(p)), p);
      }
    }
  }
  EXPECT_EQ(pack_predictor({4, 2, 3}), 0x2E);
  for (std::uint8_t bad : {0x00, 0x1C, 0x40, 0x81, 0xFF}) EXPECT_FALSE(unpack_predictor(bad).has_value()) << int(bad);
  // A plan the format does not take is no rewrite.
  Bytes out(9);
  const Bytes in(8, 1);
  EXPECT_FALSE(apply_transform({Transform::kPredictedPlanes, 0x40, 0}, in, out).has_value());
  EXPECT_FALSE(apply_transform({Transform::kPredictedPlanes, pack_predictor({2, 1, 0}), 16}, in, out).has_value());
}

TEST(Transforms, RunLengthTokens) {
  // 130 is the longest repeat, 128 the longest literal run; a run of two stays literal.
  Bytes src(131, 7);
  src.push_back(1);
  src.push_back(1);
  Bytes dst(64);
  const auto n = run_length_encode(src, dst);
  ASSERT_TRUE(n.has_value());
  dst.resize(*n);
  EXPECT_EQ(dst, (Bytes{0xFF, 7, 2, 7, 1, 1}));
  // A capacity too small is reported, never overrun.
  Bytes small(3);
  EXPECT_FALSE(run_length_encode(src, small).has_value());
  const Bytes noise = testing::noise_bytes(300);
  Bytes exact(noise.size());
  EXPECT_FALSE(run_length_encode(noise, exact).has_value());  // literals cost one byte per 128
}

// The run-length encoder finds repeats by vectors; its tokens must be those of the greedy
// byte-by-byte rule: at each position the longest repeat (up to 130) if it holds 3 bytes,
// else one or two literal bytes. Runs of 2, 3 and 4 at every offset around 16-byte
// vectors, runs across the longest repeat, and mixed data.
TEST(Transforms, RunLengthTokensMatchTheGreedyModel) {
  const auto model = [](const Bytes& src) {
    Bytes out;
    Bytes literals;
    const auto flush = [&] {
      for (std::size_t at = 0; at < literals.size(); at += kRunLengthMaxLiteral) {
        const std::size_t count = std::min(kRunLengthMaxLiteral, literals.size() - at);
        out.push_back(static_cast<std::uint8_t>(count - 1));
        out.insert(out.end(), literals.begin() + static_cast<std::ptrdiff_t>(at),
                   literals.begin() + static_cast<std::ptrdiff_t>(at + count));
      }
      literals.clear();
    };
    for (std::size_t i = 0; i < src.size();) {
      std::size_t run = 1;
      while (i + run < src.size() && run < kRunLengthMaxRepeat && src[i + run] == src[i]) ++run;
      if (run < kRunLengthMinRepeat) {
        literals.insert(literals.end(), src.begin() + static_cast<std::ptrdiff_t>(i),
                        src.begin() + static_cast<std::ptrdiff_t>(i + run));
      } else {
        flush();
        out.push_back(static_cast<std::uint8_t>(kRunLengthRepeatFlag + run - kRunLengthMinRepeat));
        out.push_back(src[i]);
      }
      i += run;
    }
    flush();
    return out;
  };
  std::vector<Bytes> inputs = {testing::run_bytes(5000), testing::noise_bytes(700), testing::pcm16(3000), Bytes(261, 9)};
  for (std::size_t length : {2, 3, 4}) {
    for (std::size_t offset = 0; offset < 36; ++offset) {
      Bytes b(40 + offset % 7);
      for (std::size_t k = 0; k < b.size(); ++k) b[k] = static_cast<std::uint8_t>(k);  // no repeats of its own
      std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(offset), std::min(length, b.size() - offset), 0xAA);
      inputs.push_back(b);
    }
  }
  for (const Bytes& src : inputs) {
    const Bytes expected = model(src);
    Bytes dst(src.size() + src.size() / 128 + 2);
    const std::optional<std::size_t> n = run_length_encode(src, dst);
    ASSERT_EQ(n.has_value(), expected.size() <= dst.size()) << src.size();
    if (!n) continue;
    dst.resize(*n);
    EXPECT_EQ(dst, expected) << src.size();
  }
}

}  // namespace
}  // namespace zarvin::codec
