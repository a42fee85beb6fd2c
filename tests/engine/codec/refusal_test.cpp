// What the decoder refuses, each with its code: recipe values, and payloads that do not
// restore exactly the segment's length under their recipe.
#include <gtest/gtest.h>

#include "engine/codec/deflate_coder.h"
#include "engine/codec/predicted_planes.h"
#include "engine/codec/segment_codec.h"
#include "engine/codec/zstd_coder.h"
#include "tests/engine/codec/codec_data.h"

namespace zarvin::codec {
namespace {

using testing::Bytes;

TEST(Recipe, ParseAcceptsTheKnownAndRefusesTheRest) {
  struct Case {
    std::uint8_t transform, stride, coder;
    StatusCode expected;
  };
  const Case cases[] = {
      {0, 1, 0, StatusCode::kOk},          {0, 1, 2, StatusCode::kOk},          {2, 4, 2, StatusCode::kOk},
      {4, 8, 1, StatusCode::kOk},          {6, 1, 0, StatusCode::kOk},          {5, 1, 2, StatusCode::kOk},
      {7, 4, 2, StatusCode::kOk},          {7, 1, 2, StatusCode::kCorrupt},     {9, 1, 0, StatusCode::kUnsupported}, {255, 1, 0, StatusCode::kUnsupported}, {0, 1, 4, StatusCode::kUnsupported},
      {0, 1, 3, StatusCode::kOk},          {3, 4, 3, StatusCode::kOk},          {6, 1, 3, StatusCode::kCorrupt},
      {0, 2, 0, StatusCode::kCorrupt},     {1, 0, 0, StatusCode::kCorrupt},     {2, 1, 2, StatusCode::kCorrupt},
      {2, 3, 2, StatusCode::kOk},          {3, 32, 2, StatusCode::kOk},         {4, 255, 1, StatusCode::kOk},
      {3, 1, 2, StatusCode::kCorrupt},     {4, 0, 2, StatusCode::kCorrupt},     {7, 3, 2, StatusCode::kCorrupt},
      {7, 16, 2, StatusCode::kCorrupt},
      {8, 0x2E, 2, StatusCode::kOk},       {8, 1, 1, StatusCode::kOk},          {8, 0, 2, StatusCode::kCorrupt},
      {8, 0x5E, 2, StatusCode::kCorrupt},  {8, 0x80 | 0x02, 2, StatusCode::kCorrupt},
      {6, 1, 2, StatusCode::kCorrupt},
  };
  for (const Case& c : cases) {
    const Result<SegmentRecipe> r = parse_recipe(c.transform, c.stride, c.coder);
    EXPECT_EQ(r.status().code(), c.expected) << int(c.transform) << "/" << int(c.stride) << "/" << int(c.coder);
    if (r) {
      EXPECT_EQ(static_cast<int>(r->transform), c.transform);
      EXPECT_EQ(r->stride, c.stride);
    } else {
      EXPECT_FALSE(r.status().detail().empty());
    }
  }
  EXPECT_STREQ(transform_name(Transform::kBytePlanesDelta), "byte-planes-delta");
  EXPECT_STREQ(coder_name(Coder::kZstd), "zstd");
  EXPECT_STREQ(coder_name(Coder::kZstdLinked), "zstd-linked");
  EXPECT_STREQ(transform_name(static_cast<Transform>(9)), "unknown");
}

Bytes zstd_of(const Bytes& data, int level = 3) {
  ZstdCompressor c;
  Bytes out(data.size() + 1000);
  out.resize(c.compress(data, out, level));
  return out;
}

Bytes deflate_of(const Bytes& data) {
  DeflateCompressor c;
  Bytes out(data.size() + 1000);
  out.resize(c.compress(data, out, 6));
  return out;
}

TEST(SegmentDecoder, RefusesPayloadsThatDoNotGiveTheSegment) {
  const Bytes text = testing::text_bytes(5000);
  const Bytes z = zstd_of(text);
  const Bytes d = deflate_of(text);
  Bytes z_trailing = z;
  z_trailing.push_back(0);
  Bytes d_trailing = d;
  d_trailing.push_back(0);
  Bytes z_cut(z.begin(), z.end() - 3);
  Bytes d_cut(d.begin(), d.end() - 3);
  Bytes z_flip = z;
  z_flip[z.size() / 2] ^= 0x55;
  Bytes rle_over = {0xFF, 'a'};  // 130 bytes
  Bytes rle_cut = {0x05, 'a', 'b'};
  Bytes formula = {1, 0, 1, 100, 0, 0, 0};  // linear, 100 bytes
  // Predicted planes of 16-bit values: a rotation byte of 16 is past the value's bits.
  Bytes rotated(1001, 0);
  rotated[0] = 15;
  const Bytes predicted = zstd_of(rotated);
  rotated[0] = 16;
  const Bytes predicted_past = zstd_of(rotated);
  const std::uint8_t words = pack_predictor({2, 1, 0});
  Bytes formula_long = formula;
  formula_long.push_back(0);
  struct Case {
    const char* name;
    SegmentRecipe recipe;
    Bytes payload;
    std::size_t length;
    StatusCode expected;
  };
  const Case cases[] = {
      {"zstd whole", {Transform::kNone, 1, Coder::kZstd}, z, text.size(), StatusCode::kOk},
      {"zstd declares more than the segment", {Transform::kNone, 1, Coder::kZstd}, z, text.size() - 1, StatusCode::kCorrupt},
      {"zstd declares less than the segment", {Transform::kNone, 1, Coder::kZstd}, z, text.size() + 1, StatusCode::kCorrupt},
      {"zstd with bytes after its frame", {Transform::kNone, 1, Coder::kZstd}, z_trailing, text.size(), StatusCode::kCorrupt},
      {"zstd cut short", {Transform::kNone, 1, Coder::kZstd}, z_cut, text.size(), StatusCode::kTruncated},
      {"zstd damaged", {Transform::kNone, 1, Coder::kZstd}, z_flip, text.size(), StatusCode::kCorrupt},
      {"zstd empty payload", {Transform::kNone, 1, Coder::kZstd}, {}, text.size(), StatusCode::kTruncated},
      {"zstd planes of the wrong length", {Transform::kBytePlanes, 4, Coder::kZstd}, z, 4096, StatusCode::kCorrupt},
      {"deflate whole", {Transform::kByteDelta, 1, Coder::kDeflate}, d, text.size(), StatusCode::kOk},
      {"deflate restores more", {Transform::kNone, 1, Coder::kDeflate}, d, text.size() - 1, StatusCode::kCorrupt},
      {"deflate restores less", {Transform::kNone, 1, Coder::kDeflate}, d, text.size() + 1, StatusCode::kCorrupt},
      {"deflate with bytes after it", {Transform::kNone, 1, Coder::kDeflate}, d_trailing, text.size(), StatusCode::kCorrupt},
      {"deflate cut short", {Transform::kNone, 1, Coder::kDeflate}, d_cut, text.size(), StatusCode::kCorrupt},
      {"stored of another length", {Transform::kNone, 1, Coder::kStored}, text, text.size() + 1, StatusCode::kCorrupt},
      {"run-length restores more", {Transform::kRunLength, 1, Coder::kStored}, rle_over, 129, StatusCode::kCorrupt},
      {"run-length restores less", {Transform::kRunLength, 1, Coder::kStored}, rle_over, 131, StatusCode::kCorrupt},
      {"run-length token cut", {Transform::kRunLength, 1, Coder::kStored}, rle_cut, 6, StatusCode::kTruncated},
      {"run-length behind zstd, too long", {Transform::kRunLength, 1, Coder::kZstd}, z, 100, StatusCode::kCorrupt},
      {"formula", {Transform::kFormula, 1, Coder::kStored}, formula, 100, StatusCode::kOk},
      {"formula of another length", {Transform::kFormula, 1, Coder::kStored}, formula, 99, StatusCode::kCorrupt},
      {"formula with bytes after it", {Transform::kFormula, 1, Coder::kStored}, formula_long, 100, StatusCode::kCorrupt},
      {"formula of unknown type", {Transform::kFormula, 1, Coder::kStored}, {2, 0, 0, 9, 0, 0, 0}, 9, StatusCode::kCorrupt},
      {"formula behind a coder", {Transform::kFormula, 1, Coder::kZstd}, z, text.size(), StatusCode::kCorrupt},
      {"a stride the transform does not take", {Transform::kLaneDelta, 1, Coder::kZstd}, z, text.size(), StatusCode::kCorrupt},
      {"predicted planes", {Transform::kPredictedPlanes, words, Coder::kZstd}, predicted, 1000, StatusCode::kOk},
      {"predicted planes rotated past the value", {Transform::kPredictedPlanes, words, Coder::kZstd}, predicted_past,
       1000, StatusCode::kCorrupt},
      {"predicted planes without their rotation byte", {Transform::kPredictedPlanes, words, Coder::kZstd}, predicted,
       1001, StatusCode::kCorrupt},
      {"predicted planes, a parameter of no width", {Transform::kPredictedPlanes, 0, Coder::kZstd}, predicted, 1000,
       StatusCode::kCorrupt},
  };
  SegmentDecoder decoder;
  for (const Case& c : cases) {
    Bytes out(c.length);
    const Status st = decoder.decode(c.recipe, c.payload, out);
    EXPECT_EQ(st.code(), c.expected) << c.name << ": " << st.message();
    if (!st.ok()) {
      EXPECT_FALSE(st.detail().empty()) << c.name;
    }
  }
}

TEST(SegmentDecoder, ZstdFrameDeclaringAHugeSizeIsRefusedBeforeAnyWork) {
  // A frame that declares 1 GiB of content for a 4 KiB segment: refused from its header.
  Bytes big(1 << 16, 0);
  Bytes z = zstd_of(big, 1);
  SegmentDecoder decoder;
  Bytes out(4096);
  EXPECT_EQ(decoder.decode({Transform::kRunLength, 1, Coder::kZstd}, z, out).code(), StatusCode::kCorrupt);
  EXPECT_EQ(ZstdDecompressor::content_size(z, 4096).status().code(), StatusCode::kCorrupt);
  EXPECT_EQ(ZstdDecompressor::content_size(z, 1 << 16).value(), std::size_t{1} << 16);
}

// `frame`, a single-segment zstd frame whose content size takes 2 bytes, rewritten to
// declare the window `descriptor` (RFC 8878's window descriptor byte) instead.
Bytes with_window(Bytes frame, std::uint8_t descriptor) {
  EXPECT_EQ(frame[4] & 0xE0, 0x60);
  frame[4] &= 0xDF;
  frame.insert(frame.begin() + 5, descriptor);
  return frame;
}

TEST(SegmentDecoder, LinkedPayloadsNeedTheSegmentBeforeAndNoWiderWindow) {
  // A linked payload of 1000 bytes against a 64 KiB prefix, as written (its window its
  // content) and declaring a window of 128 KiB, the most its bytes and prefix may need.
  const Bytes previous = testing::text_bytes(1 << 16);
  const Bytes segment(previous.begin() + 5000, previous.begin() + 6000);
  ZstdCompressor c;
  Bytes linked(4000);
  linked.resize(c.compress(segment, linked, ZstdSettings{9, {}}, previous));
  ASSERT_FALSE(linked.empty());
  ASSERT_LT(linked.size(), 100u);  // the repeat was found in the prefix
  const Bytes windowed = with_window(linked, 7 << 3);
  const Bytes short_previous(previous.end() - 100, previous.end());
  struct Case {
    const char* name;
    SegmentRecipe recipe;
    const Bytes* payload;
    const Bytes* previous;
    StatusCode expected;
    const char* reason;
  };
  const SegmentRecipe zl{Transform::kNone, 1, Coder::kZstdLinked};
  const Case cases[] = {
      {"its segment before", zl, &linked, &previous, StatusCode::kOk, ""},
      {"a declared window its bytes may need", zl, &windowed, &previous, StatusCode::kOk, ""},
      {"no segment before", zl, &linked, nullptr, StatusCode::kCorrupt, "zstd-linked payload: no segment before it"},
      {"a segment before too short for its window", zl, &windowed, &short_previous, StatusCode::kCorrupt,
       "zstd payload: a window of 131072 bytes where its bytes need at most 2048"},
      {"read as a payload of its own", {Transform::kNone, 1, Coder::kZstd}, &windowed, &previous, StatusCode::kCorrupt,
       "zstd payload: a window of 131072 bytes where its bytes need at most 1024"},
  };
  SegmentDecoder decoder;
  for (const Case& c : cases) {
    Bytes out(segment.size());
    const Status st = decoder.decode(c.recipe, *c.payload, out,
                                     c.previous ? std::span<const std::uint8_t>(*c.previous) : std::span<const std::uint8_t>());
    EXPECT_EQ(st.code(), c.expected) << c.name << ": " << st.message();
    if (st.ok()) {
      EXPECT_EQ(out, segment) << c.name;
    } else {
      EXPECT_EQ(st.message(), c.reason) << c.name;
    }
  }
  // Another prefix of the same length restores other bytes without complaint: the frame's
  // CRC-32 is what refuses them.
  const Bytes other = testing::noise_bytes(1 << 16);
  Bytes out(segment.size());
  if (decoder.decode(zl, linked, out, other).ok()) {
    EXPECT_NE(out, segment);
  }
  // The decoder keeps no prefix from one payload to the next.
  const Bytes alone = zstd_of(segment);
  ASSERT_TRUE(decoder.decode({Transform::kNone, 1, Coder::kZstd}, alone, out).ok());
  EXPECT_EQ(out, segment);
}

}  // namespace
}  // namespace zarvin::codec
