// The transform choice from the statistics: what each kind of data leaves, and the shortlist.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/codec/segment_codec.h"
#include "engine/codec/segment_statistics.h"
#include "engine/codec/transform_choice.h"
#include "tests/engine/codec/codec_data.h"

namespace zarvin::codec {
namespace {

using testing::Bytes;

TEST(Statistics, MeasureWhatTheDataHolds) {
  const SegmentStatistics noise = measure_segment(testing::noise_bytes(1 << 20), 32768);
  EXPECT_EQ(noise.sampled, 32768u);
  EXPECT_GT(noise.entropy, 7.95);
  EXPECT_GT(noise.lane_entropy[3], 7.9);  // the bias correction keeps small lanes honest
  EXPECT_EQ(shortlist_transforms(noise, 4).count, 0u);

  const SegmentStatistics runs = measure_segment(Bytes(5000, 9), 32768);
  EXPECT_EQ(runs.entropy, 0.0);
  EXPECT_GT(runs.run_share, 0.99);

  const SegmentStatistics series = measure_segment(testing::int32_series(1 << 20), 32768);
  const Shortlist list = shortlist_transforms(series, 3);
  ASSERT_GT(list.count, 0u);
  // A walk is best predicted from its last value: the word delta, or predicted planes
  // that do the same (shift 0, one channel, no rotation).
  const TransformPlan walk = list.items[0].plan;
  EXPECT_TRUE(walk == (TransformPlan{Transform::kWordDeltaPlanes, 4}) ||
              walk == (TransformPlan{Transform::kPredictedPlanes, pack_predictor({4, 1, 0}), 0}))
      << transform_name(walk.transform) << "/" << int(walk.stride);
  EXPECT_LT(list.items[0].bits, series.entropy * 0.7);
  EXPECT_LE(list.count, 3u);
  for (std::size_t i = 1; i < list.count; ++i) EXPECT_LE(list.items[i - 1].bits, list.items[i].bits);
  EXPECT_EQ(series.record_stride, 0u);  // 32-bit values are lanes, not records

  // Records: their length is found, and their planes are expected to pay.
  const SegmentStatistics records = measure_segment(testing::records24(1 << 20), 32768);
  EXPECT_EQ(records.record_stride, 24u);
  EXPECT_LT(records.record_lane_delta_entropy, records.entropy * 0.6);
  EXPECT_EQ(measure_segment(testing::text_bytes(1 << 20), 32768).record_stride, 0u);
  EXPECT_EQ(measure_segment(testing::text_bytes(1 << 20), 32768).predictor.bits, 8.0);  // not a series
}

TEST(Statistics, StructureOfValuesIsMeasuredWhereOnlyALagShowsIt) {
  // Two 8-bit walks over the same range, interleaved: each lane looks like all the bytes and
  // the byte delta crosses channels, but the lag-2 delta is small.
  std::vector<std::uint8_t> stereo;
  std::uint32_t rng = 5;
  int level[2] = {130, 130};
  for (int i = 0; i < 1 << 16; ++i) {
    rng = rng * 1664525u + 1013904223u;
    int& v = level[i % 2];
    v = std::clamp(v + static_cast<int>((rng >> 16) % 7) - 3, 60, 200);
    stereo.push_back(static_cast<std::uint8_t>(v));
  }
  const SegmentStatistics s = measure_segment(stereo, 32768);
  const Shortlist list = shortlist_transforms(s, 2);
  ASSERT_GT(list.count, 0u);
  EXPECT_EQ(list.items[0].plan.stride, 2);
  EXPECT_LT(s.delta_entropy[1], s.entropy * 0.7);
}

TEST(Statistics, PredictorFitsTheSeries) {
  // Wide noise on a slow level is best followed by a smoothed prediction (a small gain);
  // its residuals' low bits are noise, so plane 0 starts above them, about 4 bits under
  // their width (some 17 bits here).
  std::vector<std::uint8_t> level;
  std::uint32_t rng = 7;
  for (int i = 0; i < 1 << 18; ++i) {
    std::int32_t noise = 0;
    for (int k = 0; k < 4; ++k) {
      rng = rng * 1664525u + 1013904223u;
      noise += static_cast<std::int32_t>((rng >> 8) % 40001) - 20000;
    }
    testing::append_value(level, static_cast<std::int32_t>(1000000 + i / 64 + noise));
  }
  const PredictorEstimate e = measure_predictor(level, 32768, 4, 1);
  EXPECT_GE(e.params.shift, 3);
  EXPECT_GE(e.rotation, 11);
  EXPECT_LE(e.rotation, 15);
  EXPECT_EQ(measure_segment(level, 32768).predictor, e);
  // Interleaved channels far apart: two predictions beat one.
  std::vector<std::uint8_t> stereo;
  for (int i = 0; i < 1 << 16; ++i) {
    testing::append_value(stereo, static_cast<std::int16_t>(i % 2 == 0 ? 20000 + i % 7 : -20000 - i % 5));
  }
  const SegmentStatistics s = measure_segment(stereo, 32768);
  EXPECT_EQ(s.predictor.params.channels, 2);
  EXPECT_EQ(s.predictor.params.width, 2);
}

TEST(Choice, RecordsRepeatedWholeAreTriedBeforeTheyAreSplit) {
  // Records drawn from four: the bytes repeat at the record length so often that its planes
  // alone look far ahead, yet each record is a copy the coder finds in the bytes as they are
  // (split, a random pick of four costs 2 bits a byte: ten times the plain size). A lone
  // record-length candidate the trial shows that far behind is refused at every level.
  std::mt19937 rng(23);
  std::vector<Bytes> kinds(4, Bytes(24));
  for (Bytes& k : kinds) {
    for (std::uint8_t& b : k) b = static_cast<std::uint8_t>(rng());
  }
  Bytes segment;
  while (segment.size() < (1u << 20)) {
    const Bytes& k = kinds[rng() % kinds.size()];
    segment.insert(segment.end(), k.begin(), k.end());
  }
  for (int level : {-5, 1, kDefaultLevel, 9}) {
    const CodecOptions options = codec_options_for_level(level).value();
    const SegmentStatistics s = measure_segment(segment, options.sample_bytes);
    const Shortlist list = shortlist_transforms(s, 4);
    ASSERT_EQ(list.count, 1u) << level;
    ASSERT_EQ(list.items[0].plan, (TransformPlan{Transform::kBytePlanes, 24})) << level;
    ASSERT_LT(list.items[0].bits, s.entropy * 0.6) << level;  // clear, by the statistics alone
    CodecOptions plain = options;
    plain.transforms = false;
    EncodedSegment chosen, as_is;
    ASSERT_TRUE(SegmentEncoder(options).encode(segment, chosen).ok());
    ASSERT_TRUE(SegmentEncoder(plain).encode(segment, as_is).ok());
    EXPECT_EQ(chosen.recipe.transform, Transform::kNone) << level;
    EXPECT_LE(chosen.payload.size(), as_is.payload.size()) << level;
  }
}

}  // namespace
}  // namespace zarvin::codec
