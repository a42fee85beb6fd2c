// Fuzz target: one segment transform (chosen at build time by ZARVIN_FUZZ_TRANSFORM, its
// recipe value), both ways.
//  - Round trip: the forward rewrite of any segment, at any stride the transform takes, is
//    deterministic and restores exactly that segment through the segment decoder (stored
//    coder); a rewrite decoded for a segment one byte shorter or longer is refused.
//    The formula transform: a record is found only when it is shorter than the segment and
//    expands to exactly it.
//  - Outside bytes: the decoder on an arbitrary payload and segment length writes nothing
//    past the segment, and either refuses with a reason or restores bytes whose forward
//    rewrite is the payload again (the transform is a bijection on what it accepts).
// Input: mode u8 (bit 0: outside bytes; bit 1: the rest is a shaping recipe; bits 2-7:
// predicted planes' rotation), stride selector u8 (see stride_of), segment length u16
// (outside bytes), then the data.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/codec/formula_record.h"
#include "engine/codec/predicted_planes.h"
#include "engine/codec/segment_codec.h"
#include "engine/codec/transform.h"
#include "fuzz/byte_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/seeds.h"
#include "fuzz/shaped_input.h"

#ifndef ZARVIN_FUZZ_TRANSFORM
#error "define ZARVIN_FUZZ_TRANSFORM to the transform's recipe value"
#endif

namespace {

using zarvin::codec::Coder;
using zarvin::codec::SegmentDecoder;
using zarvin::codec::SegmentRecipe;
using zarvin::codec::Transform;
using zarvin::codec::TransformPlan;
using zarvin::fuzz::ByteReader;
using zarvin::fuzz::ByteWriter;
using zarvin::fuzz::GuardedBuffer;
using zarvin::fuzz::Recipe;

constexpr auto kTransform = static_cast<Transform>(ZARVIN_FUZZ_TRANSFORM);
constexpr std::size_t kMaxShaped = 1 << 17;

// Word delta takes 2, 4 and 8; lane delta and byte planes any length up to 255 as well;
// predicted planes a parameter byte of each width, channel count and shift.
std::uint8_t stride_of(std::uint8_t selector) {
  if (kTransform == Transform::kPredictedPlanes) {
    constexpr std::uint8_t kWidths[] = {2, 4, 8};
    const zarvin::codec::PredictorParams p{kWidths[selector % 3], static_cast<std::uint8_t>(1 + (selector / 3) % 2),
                                           static_cast<std::uint8_t>((selector / 6) % (zarvin::codec::kMaxPredictorShift + 1))};
    return zarvin::codec::pack_predictor(p);
  }
  const bool lanes =
      kTransform == Transform::kLaneDelta || kTransform == Transform::kBytePlanes || kTransform == Transform::kBytePlanesDelta;
  constexpr std::uint8_t kWordStrides[] = {2, 4, 8};
  constexpr std::uint8_t kStrides[] = {2, 4, 8, 3, 32, 255};
  if (kTransform == Transform::kWordDeltaPlanes) return kWordStrides[selector % 3];
  return lanes ? kStrides[selector % 6] : 1;
}

GuardedBuffer guarded_copy(std::span<const std::uint8_t> bytes) {
  GuardedBuffer b(bytes.size());
  if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), b.data());
  return b;
}

// The forward rewrite of `segment`, with room for run-length's worst case.
// Predicted planes: a rotation the value's width takes, from the mode's bits 2-7.
TransformPlan plan_of(std::uint8_t mode, std::uint8_t selector) {
  TransformPlan plan{kTransform, stride_of(selector)};
  if (kTransform == Transform::kPredictedPlanes) {
    plan.rotation = static_cast<std::uint8_t>((mode >> 2) % (8 * zarvin::codec::unpack_predictor(plan.stride)->width));
  }
  return plan;
}

std::optional<std::vector<std::uint8_t>> forward(const TransformPlan& plan, std::span<const std::uint8_t> segment) {
  if (plan.transform == Transform::kFormula) {
    const zarvin::codec::FormulaRecord r = zarvin::codec::find_formula_record(segment);
    if (r.size == 0) return std::nullopt;
    return std::vector<std::uint8_t>(r.view().begin(), r.view().end());
  }
  GuardedBuffer out(segment.size() + segment.size() / 128 + 2);
  const std::optional<std::size_t> n = zarvin::codec::apply_transform(plan, segment, out.span());
  FUZZ_CHECK(n.has_value());
  return std::vector<std::uint8_t>(out.data(), out.data() + *n);
}

void round_trip(const TransformPlan& plan, std::span<const std::uint8_t> data) {
  const GuardedBuffer segment = guarded_copy(data);
  const std::optional<std::vector<std::uint8_t>> coded = forward(plan, segment.span());
  FUZZ_CHECK(forward(plan, segment.span()) == coded);
  if (!coded) {
    FUZZ_CHECK(kTransform == Transform::kFormula);
    return;
  }
  if (kTransform == Transform::kFormula) FUZZ_CHECK(coded->size() < segment.size());
  const GuardedBuffer payload = guarded_copy(*coded);
  const SegmentRecipe recipe{plan.transform, plan.stride, Coder::kStored};
  SegmentDecoder decoder;
  GuardedBuffer restored(segment.size());
  FUZZ_CHECK(decoder.decode(recipe, payload.span(), restored.span()).ok());
  FUZZ_CHECK(zarvin::fuzz::same_bytes(restored.span(), segment.span()));
  GuardedBuffer longer(segment.size() + 1);
  FUZZ_CHECK(!decoder.decode(recipe, payload.span(), longer.span()).ok());
  if (segment.size() > 0) {
    GuardedBuffer shorter(segment.size() - 1);
    FUZZ_CHECK(!decoder.decode(recipe, payload.span(), shorter.span()).ok());
  }
}

void outside_bytes(const TransformPlan& plan, std::size_t length, std::span<const std::uint8_t> data) {
  const GuardedBuffer payload = guarded_copy(data);
  GuardedBuffer out(length);
  SegmentDecoder decoder;
  const zarvin::Status st = decoder.decode({plan.transform, plan.stride, Coder::kStored}, payload.span(), out.span());
  if (!st.ok()) {
    FUZZ_CHECK(!st.detail().empty());
    return;
  }
  if (kTransform == Transform::kFormula) {
    FUZZ_CHECK(zarvin::pattern_reproduces(payload.span(), out.span()));
    return;
  }
  if (kTransform == Transform::kRunLength) {
    // Many streams restore the same bytes; the canonical one must restore them too.
    const std::optional<std::vector<std::uint8_t>> again = forward(plan, out.span());
    GuardedBuffer twice(length);
    FUZZ_CHECK(decoder.decode({plan.transform, 1, Coder::kStored}, guarded_copy(*again).span(), twice.span()).ok());
    FUZZ_CHECK(zarvin::fuzz::same_bytes(twice.span(), out.span()));
    return;
  }
  TransformPlan replay = plan;
  if (kTransform == Transform::kPredictedPlanes) replay.rotation = payload.span()[0];  // accepted, so present
  const std::optional<std::vector<std::uint8_t>> again = forward(replay, out.span());
  FUZZ_CHECK(again && zarvin::fuzz::same_bytes(*again, payload.span()));
}

void write_seeds(zarvin::fuzz::SeedWriter& seeds) {
  const std::vector<std::uint8_t> cycle = {1, 2, 3, 5, 8, 13, 21};
  const std::vector<std::pair<const char*, Recipe>> shaped = {
      {"empty", Recipe()},
      {"one-byte", Recipe().run(1, 7)},
      {"ramp", Recipe().ramp(5000, 3, 7)},
      {"ramp-broken", Recipe().ramp(5000, 3, 7).perturb(4000, 1)},
      {"fibonacci", Recipe().fibonacci(3000, 1, 1)},
      {"cycle", Recipe().cycle(2000, cycle)},
      {"walk", Recipe().walk(9000, 4, 3, 100)},
      {"noise", Recipe().noise(777, 9)},
      {"runs", Recipe().run(300, 0).noise(129, 2).run(131, 0xFF).literal(std::vector<std::uint8_t>{1, 1, 2})},
      {"staircase", Recipe().staircase(20000, 0, 300)},
  };
  for (const auto& [name, recipe] : shaped) {
    for (std::uint8_t s = 0; s < 6; ++s) {
      const bool predicted = kTransform == Transform::kPredictedPlanes;
      const auto mode = static_cast<std::uint8_t>(predicted ? 2 | (s * 9) << 2 : 2);
      seeds.add(std::string("trip-") + name + "-" + std::to_string(s),
                recipe.bytes({mode, static_cast<std::uint8_t>(predicted ? s * 7 : s), 0, 0}));
      if (!predicted && stride_of(0) == 1) break;
    }
  }
  // Outside bytes: valid rewrites and their near misses.
  for (const auto& [name, recipe] : shaped) {
    const std::vector<std::uint8_t> bytes = recipe.bytes();
    ByteReader r(bytes);
    const std::vector<std::uint8_t> data = zarvin::fuzz::shape_input(r, 4096);
    const TransformPlan plan = plan_of(5 << 2, 1);
    const std::optional<std::vector<std::uint8_t>> coded = forward(plan, data);
    if (!coded) continue;
    for (int delta : {0, -1, 1}) {
      const auto length = static_cast<std::uint16_t>(data.size() + delta);
      seeds.add(std::string("bytes-") + name + "-" + std::to_string(delta + 1),
                ByteWriter().u8(1).u8(1).u16(length).bytes(*coded).get());
    }
  }
  seeds.add("bytes-cut-token", ByteWriter().u8(1).u8(0).u16(9).u8(0x05).u8(1).get());
  seeds.add("bytes-linear-record", ByteWriter().u8(1).u8(0).u16(100).bytes(std::vector<std::uint8_t>{1, 0, 1, 100, 0, 0, 0}).get());
  seeds.add("bytes-modular-record",
            ByteWriter().u8(1).u8(0).u16(50).bytes(std::vector<std::uint8_t>{4, 3, 9, 8, 7, 50, 0, 0, 0}).get());
}

}  // namespace

ZARVIN_FUZZ_SEEDS(write_seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in({data, size});
  const std::uint8_t mode = in.u8();
  const TransformPlan plan = plan_of(mode, in.u8());
  const std::uint16_t length = in.u16();
  std::vector<std::uint8_t> input;
  if ((mode & 2) != 0) {
    input = zarvin::fuzz::shape_input(in, kMaxShaped);
  } else {
    const auto rest = in.rest();
    input.assign(rest.begin(), rest.end());
  }
  if ((mode & 1) != 0) {
    outside_bytes(plan, length, input);
  } else {
    round_trip(plan, input);
  }
  return 0;
}
