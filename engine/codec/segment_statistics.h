// Cheap statistics of a segment that let its data pick a transform: the order-0 entropy of
// its bytes, of its byte lanes, and of what lane delta leaves at lags 1, 2, 4 and 8, and the
// share of bytes that repeat the one before them, of the differences of whole 16-, 32- and
// 64-bit integers, and the length of fixed-width records when the bytes repeat at one. Measured on a sample spread across the
// segment, so their cost does not grow with the segment.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/codec/predicted_planes.h"

namespace zarvin::codec {

// The lags and strides measured, in the order of the arrays below.
inline constexpr std::array<std::size_t, 4> kMeasuredStrides = {1, 2, 4, 8};
// The longest record the statistics look for.
inline constexpr std::size_t kMaxRecordStride = 64;

// The predictor a sample suits best (predicted_planes.h), with its rotation and the mean
// entropy of its planes, bits per byte as the other entropies.
struct PredictorEstimate {
  PredictorParams params;
  std::uint8_t rotation = 0;
  double bits = 8;
  friend bool operator==(const PredictorEstimate&, const PredictorEstimate&) = default;
};

struct SegmentStatistics {
  std::size_t sampled = 0;  // bytes measured
  double entropy = 0;       // bits per byte of the bytes
  // [s]: the mean entropy of the kMeasuredStrides[s] byte lanes, each counted on its own
  // (byte j of every value), which byte planes let a coder reach; [0] is `entropy`.
  std::array<double, 4> lane_entropy{};
  // [s]: entropy of the lane delta at lag kMeasuredStrides[s], all lanes counted together.
  std::array<double, 4> delta_entropy{};
  // [s]: mean entropy of the byte lanes of that lane delta, each counted on its own.
  std::array<double, 4> lane_delta_entropy{};
  // [s] for s >= 1: mean entropy of the byte planes of the zigzag-mapped differences of whole
  // kMeasuredStrides[s]-byte integers (the word delta); [0] unused.
  std::array<double, 4> word_delta_entropy{};
  double run_share = 0;  // share of bytes equal to the byte before them
  // A record length above 8 (up to kMaxRecordStride) at which the bytes repeat most, or 0
  // when none stands out; with the mean entropy of its byte lanes, raw and after lane delta.
  std::size_t record_stride = 0;
  double record_lane_entropy = 8;
  double record_lane_delta_entropy = 8;
  // Measured when the word delta leaves clearly fewer bits than the bytes (a series of
  // numbers): the best predictor at its best width, one channel or two; else bits = 8.
  PredictorEstimate predictor;
};

// Statistics of up to `sample_bytes` bytes of `segment`, taken as pieces spread across it
// that start at multiples of 8 (so the lanes of the sample are the lanes of the segment);
// the whole segment when it is no longer. Allocates nothing. Thread-safe.
[[nodiscard]] SegmentStatistics measure_segment(std::span<const std::uint8_t> segment, std::size_t sample_bytes) noexcept;

// The best shift and rotation of predicted planes of `width`-byte values in `channels`
// channels on the same sample as measure_segment's: the shift whose residuals are the
// narrowest, then of a few rotations around their width the one whose planes a coder is
// expected to code in the fewest bits. Allocates nothing. Thread-safe.
[[nodiscard]] PredictorEstimate measure_predictor(std::span<const std::uint8_t> segment, std::size_t sample_bytes,
                                                  std::size_t width, std::size_t channels) noexcept;

}  // namespace zarvin::codec
