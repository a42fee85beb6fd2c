// The listing calls: every frame and segment of a stream handed out in order from the
// headers and tables, the decoder's refusals for a damaged stream, and the caller's stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/api/api_fixtures.h"

namespace zarvin::api_test {
namespace {

// Lists streams through a callback that copies each frame's listing, sums the content and stored
// sizes and checks the segments, all into one struct passed as the user pointer. The tests then
// compare these totals with the inputs, or count the frames handed out before a refusal or a stop.
// Each listing that is examined gets a fresh struct, as the sums only grow.
struct Seen {
  std::vector<zarvin_frame_listing> frames;
  std::uint64_t content = 0;
  std::uint64_t stored = 0;
  bool segments_tile = true;  // each frame's segments cover its chunk end to end
  int stop_after = -1;
};

// Walks the segments with a running offset: each must start where the one before it ended, and the
// sum must reach the chunk's size, which catches a gap, an overlap or a missing tail. The segments
// are read here, during the call; the tests later use just the number and header of the copies.
int record(const zarvin_frame_listing* frame, void* user) {
  Seen& seen = *static_cast<Seen*>(user);
  seen.frames.push_back(*frame);
  seen.content += frame->header.content_size;
  seen.stored += frame->header.frame_size;
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < frame->segment_count; ++i) {
    const zarvin_segment_info& s = frame->segments[i];
    if (s.offset != at || s.stored_size > s.content_size || std::string(s.coder).empty() ||
        std::string(s.transform).empty() || std::string(s.kind).empty()) {
      seen.segments_tile = false;
    }
    at += s.content_size;
  }
  if (at != frame->header.content_size) seen.segments_tile = false;
  // A nonzero result stops the listing. With `stop_after` at 1 the first frame returns 1; the
  // default of -1 fails the first test, before the cast could turn it into a huge count.
  return seen.stop_after >= 0 && seen.frames.size() >= static_cast<std::size_t>(seen.stop_after) ? 1 : 0;
}

TEST(Listing, EveryFrameAndSegmentOfConcatenatedStreamsInOrder) {
  const std::size_t chunk = zarvin_chunk_length();
  const Bytes first = mixed(chunk + 1000, 3), second = mixed(5, 4);
  const Bytes a = compressed(first), b = compressed(second);
  const Bytes both = concatenated(a, b);
  Seen seen;
  zarvin_error error;
  ASSERT_EQ(zarvin_list(both.data(), both.size(), record, &seen, &error), ZARVIN_OK) << error.message;
  ASSERT_EQ(seen.frames.size(), 3u);
  // Numbers run on across the joined streams, while the index in the header restarts.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(seen.frames[i].number, i + 1);
  EXPECT_EQ(seen.frames[0].header.last, 0);
  EXPECT_EQ(seen.frames[1].header.last, 1);
  EXPECT_EQ(seen.frames[1].header.position.index, 1u);
  EXPECT_EQ(seen.frames[2].header.position.index, 0u);  // a new stream starts again
  EXPECT_EQ(seen.content, first.size() + second.size());
  EXPECT_EQ(seen.stored, both.size());
  EXPECT_TRUE(seen.segments_tile);
}

TEST(Listing, RefusesWhatTheDecoderRefusesAndStopsWhenAsked) {
  // One and a half chunks make two frames, so cutting the last byte damages the second alone.
  const Bytes stream = compressed(mixed(3 * zarvin_chunk_length() / 2, 5));
  zarvin_error error;
  Seen cut;
  ASSERT_EQ(zarvin_list(stream.data(), stream.size() - 1, record, &cut, &error), ZARVIN_ERROR_TRUNCATED);
  EXPECT_STREQ(error.message, "truncated");
  EXPECT_EQ(cut.frames.size(), 1u);  // the whole first frame was handed out before the refusal

  Seen stopped;
  stopped.stop_after = 1;
  EXPECT_EQ(zarvin_list(stream.data(), stream.size(), record, &stopped, &error), ZARVIN_ERROR_INVALID_ARGUMENT);
  EXPECT_STREQ(error.message, "listing stopped by the caller");
  EXPECT_EQ(stopped.frames.size(), 1u);

  EXPECT_EQ(zarvin_list(stream.data(), stream.size(), nullptr, nullptr, &error), ZARVIN_ERROR_INVALID_ARGUMENT);
  const std::uint8_t junk[] = {'n', 'o', 'p', 'e'};
  EXPECT_EQ(zarvin_list(junk, sizeof junk, record, &cut, &error), ZARVIN_ERROR_CORRUPT);
  EXPECT_STREQ(error.message, "not a .zrv stream");
}

}  // namespace
}  // namespace zarvin::api_test
