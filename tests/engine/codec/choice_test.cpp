// The transform choice from the statistics: what each kind of data leaves, and the shortlist.
#include <gtest/gtest.h>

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
  EXPECT_EQ(list.items[0].plan, (TransformPlan{Transform::kWordDeltaPlanes, 4}));
  EXPECT_LT(list.items[0].bits, series.entropy * 0.7);
  EXPECT_LE(list.count, 3u);
  for (std::size_t i = 1; i < list.count; ++i) EXPECT_LE(list.items[i - 1].bits, list.items[i].bits);
  EXPECT_EQ(series.record_stride, 0u);  // 32-bit values are lanes, not records

  // Records: their length is found, and their planes are expected to pay.
  const SegmentStatistics records = measure_segment(testing::records24(1 << 20), 32768);
  EXPECT_EQ(records.record_stride, 24u);
  EXPECT_LT(records.record_lane_delta_entropy, records.entropy * 0.6);
  EXPECT_EQ(measure_segment(testing::text_bytes(1 << 20), 32768).record_stride, 0u);
}

}  // namespace
}  // namespace zarvin::codec
