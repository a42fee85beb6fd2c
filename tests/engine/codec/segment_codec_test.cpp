// Segment encoder and decoder: every data kind at every kind of level and coder comes back
// exactly, within the payload guarantee, the same on a second encoder; the level table.
#include "engine/codec/segment_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/codec/predicted_planes.h"
#include "tests/engine/codec/codec_data.h"

namespace zarvin::codec {
namespace {

using testing::Bytes;

struct DataKind {
  const char* name;
  std::function<Bytes(std::size_t)> make;
};

const DataKind kKinds[] = {
    {"text", testing::text_bytes},       {"noise", [](std::size_t n) { return testing::noise_bytes(n); }},
    {"runs", testing::run_bytes},        {"linear", testing::linear_bytes},
    {"int32", testing::int32_series},    {"float", testing::float_series},
    {"pcm16", testing::pcm16},           {"records", testing::records24},
};

CodecOptions options_with(int level, Coder coder) {
  CodecOptions o = codec_options_for_level(level).value();
  o.coder = coder;
  if (coder == Coder::kDeflate) o.coder_level = level < 1 ? 1 : (level > 12 ? 12 : level);
  return o;
}

// Encodes, checks the payload guarantee and determinism, decodes into a buffer of exactly
// the segment's length, compares.
void round_trip(const Bytes& segment, const CodecOptions& options, const std::string& what) {
  SegmentEncoder encoder(options);
  EncodedSegment e;
  ASSERT_TRUE(encoder.encode(segment, e).ok()) << what;
  EXPECT_LE(e.payload.size(), segment.size()) << what;
  EncodedSegment again;
  ASSERT_TRUE(SegmentEncoder(options).encode(segment, again).ok()) << what;
  EXPECT_EQ(again.recipe, e.recipe) << what;
  EXPECT_EQ(again.payload, e.payload) << what;

  SegmentDecoder decoder;
  Bytes restored(segment.size());
  const Status st = decoder.decode(e.recipe, e.payload, restored);
  ASSERT_TRUE(st.ok()) << what << ": " << st.message() << " (" << transform_name(e.recipe.transform) << "/"
                       << coder_name(e.recipe.coder) << ")";
  EXPECT_EQ(restored, segment) << what;
}

TEST(SegmentCodec, EveryKindSizeLevelAndCoderComesBack) {
  const std::size_t sizes[] = {0, 1, 7, 255, 256, 4099, 100000};
  const int levels[] = {-7, 1, 3, 9, 19};
  const Coder coders[] = {Coder::kZstd, Coder::kDeflate, Coder::kStored};
  for (const DataKind& kind : kKinds) {
    for (std::size_t n : sizes) {
      const Bytes segment = kind.make(n);
      for (int level : levels) {
        for (Coder coder : coders) {
          if (level == 19 && n > 4099) continue;  // slow and adds nothing
          round_trip(segment, options_with(level, coder),
                     std::string(kind.name) + " n=" + std::to_string(n) + " level=" + std::to_string(level) + " " +
                         coder_name(coder));
        }
      }
    }
  }
}

TEST(SegmentCodec, OneEncoderAndDecoderServeManySegments) {
  const CodecOptions options = codec_options_for_level(3).value();
  SegmentEncoder encoder(options);
  SegmentDecoder decoder;
  EncodedSegment e;
  // Lengths go up and down so that the reused buffers are both grown and reused. A reused
  // encoder must write what a fresh one writes (a stream's bytes may not depend on which
  // worker coded which segment before).
  for (std::size_t n : {70000u, 300u, 150000u, 0u, 9000u}) {
    for (const DataKind& kind : kKinds) {
      const Bytes segment = kind.make(n);
      ASSERT_TRUE(encoder.encode(segment, e).ok());
      EncodedSegment fresh;
      ASSERT_TRUE(SegmentEncoder(options).encode(segment, fresh).ok());
      EXPECT_EQ(fresh.recipe, e.recipe) << kind.name << " " << n;
      EXPECT_EQ(fresh.payload, e.payload) << kind.name << " " << n;
      Bytes restored(n);
      ASSERT_TRUE(decoder.decode(e.recipe, e.payload, restored).ok()) << kind.name << " " << n;
      EXPECT_EQ(restored, segment) << kind.name << " " << n;
    }
  }
}

TEST(SegmentCodec, LinkedSegmentsComeBackWithTheSegmentBefore) {
  // A segment repeating part of the one before links where the options allow it and is
  // coded untransformed; a transformed one never links. Where the options link none, a
  // dense one (noise) still links, text does not. Each is the same from a fresh encoder,
  // and restores only with the segment before.
  const Bytes text = testing::text_bytes(1 << 17);
  const Bytes noise = testing::noise_bytes(1 << 16);
  const Bytes series = testing::int32_series(1 << 17);
  const Bytes text_again(text.begin() + 1000, text.begin() + 60000);
  struct Case {
    const char* name;
    Bytes previous, segment;
    bool link, dense;
    Coder expected;
  };
  const Case cases[] = {
      {"text after text", text, text_again, true, true, Coder::kZstdLinked},
      {"noise after the same noise", noise, noise, true, true, Coder::kZstdLinked},
      {"without links", noise, noise, false, false, Coder::kStored},
      {"dense, where the options link none", noise, noise, false, true, Coder::kZstdLinked},
      {"text, where only dense segments link", text, text_again, false, true, Coder::kZstd},
      {"no segment before", {}, noise, true, true, Coder::kStored},
      {"a series, transformed", series, series, true, true, Coder::kZstd},
  };
  for (const Case& c : cases) {
    CodecOptions options = codec_options_for_level(9).value();
    options.link = c.link;
    options.dense = c.dense;
    EncodedSegment e, fresh;
    ASSERT_TRUE(SegmentEncoder(options).encode(c.segment, c.previous, e).ok()) << c.name;
    EXPECT_EQ(e.recipe.coder, c.expected) << c.name;
    EXPECT_LE(e.payload.size(), c.segment.size()) << c.name;
    if (c.expected == Coder::kZstdLinked) {
      EXPECT_EQ(e.recipe.transform, Transform::kNone) << c.name;
      EXPECT_LT(e.payload.size(), c.segment.size() / 20) << c.name;
    }
    ASSERT_TRUE(SegmentEncoder(options).encode(c.segment, c.previous, fresh).ok());
    EXPECT_EQ(fresh.payload, e.payload) << c.name;
    SegmentDecoder decoder;
    Bytes restored(c.segment.size());
    const Status st = decoder.decode(e.recipe, e.payload, restored, c.previous);
    ASSERT_TRUE(st.ok()) << c.name << ": " << st.message();
    EXPECT_EQ(restored, c.segment) << c.name;
  }
}

TEST(SegmentCodec, LinkPaysWhereTheSegmentBeforeShortensItByFar) {
  // The trial codes the segment's first MiB alone and against the segment before.
  const Bytes noise = testing::noise_bytes(1 << 18);
  const Bytes other_noise(noise.rbegin(), noise.rend());
  struct Case {
    const char* name;
    Bytes previous, segment;
    bool pays;
  };
  const Case cases[] = {
      {"noise repeating the segment before", noise, Bytes(noise.begin() + 5000, noise.end()), true},
      {"noise after other noise", other_noise, noise, false},
      {"no segment before", {}, noise, false},
      {"an empty segment", noise, {}, false},
  };
  SegmentEncoder encoder(codec_options_for_level(10).value());
  for (const Case& c : cases) {
    EXPECT_EQ(encoder.link_pays(c.segment, c.previous), c.pays) << c.name;
  }
}

TEST(SegmentCodec, DataPicksItsRecipe) {
  // A series must get a delta across its values, of their width: which of the delta
  // transforms wins is the trial's business.
  const std::vector<Transform> as_is = {Transform::kNone};
  const std::vector<Transform> deltas = {Transform::kLaneDelta, Transform::kBytePlanesDelta, Transform::kWordDeltaPlanes};
  const std::vector<Transform> predicted = {Transform::kPredictedPlanes};
  struct Case {
    const char* name;
    Bytes segment;
    std::vector<Transform> expected;
    std::uint8_t stride;
  };
  const Case cases[] = {
      {"noise is stored", testing::noise_bytes(100000), as_is, 1},
      {"text is coded as it is", testing::text_bytes(100000), as_is, 1},
      {"a linear fill becomes its formula", testing::linear_bytes(100000), {Transform::kFormula}, 1},
      {"32-bit series", testing::int32_series(1 << 20), deltas, 4},
      {"16-bit audio", testing::pcm16(1 << 20), predicted, pack_predictor({2, 1, 0})},
      {"24-byte records", testing::records24(1 << 20), {Transform::kBytePlanes, Transform::kBytePlanesDelta}, 24},
  };
  SegmentEncoder encoder(codec_options_for_level(kDefaultLevel).value());
  for (const Case& c : cases) {
    EncodedSegment e;
    ASSERT_TRUE(encoder.encode(c.segment, e).ok());
    const bool expected = std::find(c.expected.begin(), c.expected.end(), e.recipe.transform) != c.expected.end();
    EXPECT_TRUE(expected && e.recipe.stride == c.stride)
        << c.name << ": got " << transform_name(e.recipe.transform) << "/" << int(e.recipe.stride);
  }
  EncodedSegment noise;
  ASSERT_TRUE(encoder.encode(testing::noise_bytes(5000), noise).ok());
  EXPECT_EQ(noise.recipe, SegmentRecipe{});
  EXPECT_EQ(noise.payload, testing::noise_bytes(5000));
}

TEST(SegmentCodec, NumericSeriesBeatTheBytesAsTheyAre) {
  // The transform must pay: the chosen recipe against zstd on the plain bytes, same level.
  for (const auto& make : {testing::int32_series, testing::float_series, testing::pcm16}) {
    const Bytes segment = make(1 << 20);
    CodecOptions with = codec_options_for_level(kDefaultLevel).value();
    CodecOptions without = with;
    without.transforms = false;
    EncodedSegment a, b;
    ASSERT_TRUE(SegmentEncoder(with).encode(segment, a).ok());
    ASSERT_TRUE(SegmentEncoder(without).encode(segment, b).ok());
    EXPECT_LT(a.payload.size(), b.payload.size() * 9 / 10) << transform_name(a.recipe.transform);
  }
}

TEST(Levels, TableCoversTheRangeAndRefusesTheRest) {
  for (int level = kMinFastLevel; level <= kMaxLevel; ++level) {
    const Result<CodecOptions> o = codec_options_for_level(level);
    if (level == 0) {
      EXPECT_FALSE(o.ok());
      continue;
    }
    ASSERT_TRUE(o.ok()) << level;
    EXPECT_EQ(o->level, level);
    EXPECT_EQ(o->coder, Coder::kZstd);
  }
  for (int level : {kMinFastLevel - 1, 0, kMaxLevel + 1, 100}) {
    const Result<CodecOptions> o = codec_options_for_level(level);
    ASSERT_FALSE(o.ok()) << level;
    EXPECT_EQ(o.status().code(), StatusCode::kInvalidArgument);
  }
  // Higher levels never look less hard.
  EXPECT_LE(codec_options_for_level(1)->trial_candidates, codec_options_for_level(19)->trial_candidates);
  EXPECT_EQ(codec_options_for_level(kDefaultLevel)->coder_level, 3);
  // Links from level 4: the default keeps segments coded alone.
  EXPECT_FALSE(codec_options_for_level(kDefaultLevel)->link);
  EXPECT_TRUE(codec_options_for_level(4)->link);
  EXPECT_TRUE(codec_options_for_level(kMaxLevel)->link);
  // A context that codes dense segments counts the long-distance matcher's table: over a
  // linked segment's 16 MiB window, 2^17 entries of 8 bytes.
  const std::size_t linked_window = 2 * std::size_t{8} * 1024 * 1024;
  EXPECT_GE(zstd_compressor_bound(kDenseSettings, linked_window),
            zstd_compressor_bound({kDenseSettings.level, {}}, linked_window) + (std::size_t{1} << 20));
}

TEST(Levels, DenseBytesAreThoseThatLookRandom) {
  struct Case {
    const char* name;
    Bytes segment;
    bool dense;
  };
  Bytes half = testing::noise_bytes(1 << 16);
  const Bytes text = testing::text_bytes(1 << 15);
  std::copy(text.begin(), text.end(), half.begin());
  const Case cases[] = {
      {"noise", testing::noise_bytes(1 << 20), true},
      {"a short noise", testing::noise_bytes(10000), true},
      {"text", testing::text_bytes(1 << 20), false},
      {"half text, half noise", half, false},
      {"a 32-bit series", testing::int32_series(1 << 20), false},
      {"nothing", {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(looks_dense(c.segment), c.dense) << c.name;
  EXPECT_TRUE(SegmentEncoder(codec_options_for_level(6).value()).dense_coded(testing::noise_bytes(1 << 16)));
  EXPECT_FALSE(SegmentEncoder(codec_options_for_level(4).value()).dense_coded(testing::noise_bytes(1 << 16)));
}

}  // namespace
}  // namespace zarvin::codec
