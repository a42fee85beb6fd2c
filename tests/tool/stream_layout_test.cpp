// The bounded layout of a stream's segments: every byte counted once on each axis, in the
// right place, however many times the bins widened, and the places dropped past the cap.
#include "tool/stream_layout.h"

#include <gtest/gtest.h>

#include <numeric>

namespace zarvin::tool {
namespace {

// Lays the segments end to end from offset 0. Raw segments are stored at full length and the
// others at length / ratio in integer division, so 1000 bytes at ratio 4 store 250.
FrameInfo frame(std::uint64_t number, const std::vector<std::pair<std::uint32_t, SegmentKind>>& segments,
                std::uint32_t ratio) {
  FrameInfo f;
  f.number = number;
  std::uint64_t offset = 0;
  std::uint64_t stored = 0;
  for (const auto& [length, kind] : segments) {
    const std::uint32_t s = kind == SegmentKind::kRaw ? length : length / ratio;
    SegmentInfo info;
    info.offset = offset;
    info.original_length = length;
    info.stored_length = s;
    info.kind = kind;
    f.segments.push_back(info);
    offset += length;
    stored += s;
  }
  f.original_size = offset;
  // The fixed 40 bytes belong to no segment, which lets the tests check that such bytes are
  // counted apart from the payload.
  f.stored_size = stored + 40;  // header and tables
  return f;
}

// Adds one kind across the cells: its bytes on the axis the cells divide or, with other set, the
// bytes the same segments take on the opposite axis.
double sum(const std::vector<LayoutCell>& cells, std::size_t kind, bool other = false) {
  double total = 0;
  for (const LayoutCell& c : cells) total += other ? c.other[kind] : c.bytes[kind];
  return total;
}

TEST(StreamLayout, CountsEveryByteOnceInItsPlace) {
  // Few bins, so that they widen many times; a few places, so that they are dropped.
  StreamLayout layout(/*max_places=*/6, /*bins=*/8);
  std::uint64_t deflate = 0, raw = 0, deflate_stored = 0;
  for (std::uint64_t n = 1; n <= 20; ++n) {
    const FrameInfo f = frame(n, {{1000, SegmentKind::kDeflate}, {300, SegmentKind::kRaw}}, 4);
    deflate += 1000;
    raw += 300;
    deflate_stored += 250;
    layout.add(f);
    // Three frames of two segments fill the cap of 6 exactly and are still kept. The fourth frame
    // goes over it, after which the list is emptied rather than cut to its first entries.
    if (n == 3) {
      ASSERT_EQ(layout.places().size(), 6u);
    }
  }
  EXPECT_FALSE(layout.every_place_kept());
  EXPECT_TRUE(layout.places().empty());
  EXPECT_EQ(layout.frames(), 20u);
  EXPECT_EQ(layout.segments(), 40u);
  EXPECT_EQ(layout.kinds()[kind_index(SegmentKind::kDeflate)], 20u);
  EXPECT_EQ(layout.original_size(), deflate + raw);
  // Each frame stores 250 + 300 + 40 = 590 bytes, so twenty make 11800.
  EXPECT_EQ(layout.compressed_size(), 20u * (250 + 300 + 40));
  // The widths run from a single cell to far more cells than the 8 bins, and 7 does not divide
  // them evenly. The totals must survive each of these resamplings.
  for (std::size_t width : {1u, 7u, 64u, 1000u}) {
    const std::vector<LayoutCell> in = layout.input_cells(width);
    ASSERT_EQ(in.size(), width);
    // Indexes 0 and 2 are the deflate and raw columns. A segment can be split between cells in
    // fractions, hence the tolerance instead of exact equality.
    EXPECT_NEAR(sum(in, 0), static_cast<double>(deflate), 1e-6) << width;
    EXPECT_NEAR(sum(in, 2), static_cast<double>(raw), 1e-6) << width;
    EXPECT_NEAR(sum(in, 0, true), static_cast<double>(deflate_stored), 1e-6) << width;
    const std::vector<LayoutCell> out = layout.output_cells(width);
    EXPECT_NEAR(sum(out, 0), static_cast<double>(deflate_stored), 1e-6) << width;
    // Frame overhead exists on the output axis and has a column of its own: 20 frames of 40 bytes
    // give 800.
    EXPECT_NEAR(sum(out, kOverhead), 20.0 * 40, 1e-6) << width;
    EXPECT_NEAR(sum(out, 2, true), static_cast<double>(raw), 1e-6) << width;
  }
}

TEST(StreamLayout, CountsLinkedSegmentsAsZstds) {
  FrameInfo f = frame(1, {{100, SegmentKind::kRaw}, {100, SegmentKind::kRaw}, {100, SegmentKind::kRaw},
                          {100, SegmentKind::kRaw}}, 1);
  const codec::Coder coders[] = {codec::Coder::kZstd, codec::Coder::kZstdLinked, codec::Coder::kZstdLinked,
                                 codec::Coder::kStored};
  // frame() leaves the recipes at their defaults, so the coders are set here, before add() counts
  // them.
  for (std::size_t i = 0; i < 4; ++i) f.segments[i].recipe.coder = coders[i];
  StreamLayout layout;
  layout.add(f);
  // One plain and two linked zstd segments are counted together under kZstd, giving 3.
  EXPECT_EQ(layout.coders()[coder_index(codec::Coder::kZstd)], 3u);
  EXPECT_EQ(layout.coders()[coder_index(codec::Coder::kStored)], 1u);
  EXPECT_EQ(layout.coders()[coder_index(codec::Coder::kDeflate)], 0u);
}

TEST(StreamLayout, KeepsThePlacesOfAShortStream) {
  StreamLayout layout;
  // The stored lengths are 600 / 100 = 6 and 400, so this frame takes 446 bytes with its overhead.
  layout.add(frame(1, {{600, SegmentKind::kFormula}, {400, SegmentKind::kRaw}}, 100));
  layout.add(frame(2, {{500, SegmentKind::kChain}}, 5));
  ASSERT_TRUE(layout.every_place_kept());
  const std::vector<SegmentPlace>& p = layout.places();
  ASSERT_EQ(p.size(), 3u);
  // Frame 1: 40 bytes of header, then 6 and 400 bytes of payload; frame 2 after its 446.
  EXPECT_EQ(p[0].stored_offset, 40u);
  EXPECT_EQ(p[1].stored_offset, 46u);
  // Original offsets run on across frames: the second frame starts after the 600 + 400 bytes of
  // the first.
  EXPECT_EQ(p[2].original_offset, 1000u);
  EXPECT_EQ(p[2].stored_offset, 446u + 40u);
  EXPECT_EQ(p[2].frame, 2u);
  // Halves of the input: formula then raw-and-chain.
  const std::vector<LayoutCell> halves = layout.input_cells(2);
  // The input is 1500 bytes, so each half covers 750. The first holds 600 of formula and 150 of
  // raw; the second holds 250 of raw and 500 of chain, and the larger share decides the main kind.
  EXPECT_EQ(halves[0].main_kind(), kind_index(SegmentKind::kFormula));
  EXPECT_EQ(halves[1].main_kind(), kind_index(SegmentKind::kChain));
}

}  // namespace
}  // namespace zarvin::tool
