// Data analysis of both library variants.
#include "compress/analysis.h"

#include <algorithm>

#include "compress/statistics.h"

namespace zarvin {
namespace {

// Maps entropy of 0..8 bits to compressibility 1..0; 6 bits per byte gives 1 - 0.75 = 0.25.
constexpr float kCompressibilityPerBit = 0.125f;
constexpr float kSignalScale = 0.00390625f;  // 1 / 256
// On the scale of variance_signal: 5 corresponds to a byte variance of 5 * 256 = 1280.
constexpr float kPluckExitSignal = 5.0f;
constexpr float kFallingTrend = -0.5f;
constexpr float kRisingTrend = 0.5f;

struct Measures {
  float entropy = 0.0f;
  float correlation = 0.0f;
  float repetition = 0.0f;
};

Measures measure_whole(std::span<const std::uint8_t> data) noexcept {
  const NeighbourStatistics s = calculate_correlation_and_repetition(data);
  return {calculate_entropy(data), s.correlation, s.repetition};
}

// The mean of each statistic over the first c = min(len / 256 KiB, 8) chunks, summed in chunk order.
Measures measure_sampled(std::span<const std::uint8_t> data) noexcept {
  // Called only above kSampleThreshold, so there are at least 4 chunks and the divisions below
  // never see 0. An input of 1.6 MiB gives 6 chunks; the 0.1 MiB left over is not read.
  const std::size_t chunks = std::min(data.size() / kSampleChunk, kMaxSampleChunks);
  Measures sum;
  for (std::size_t c = 0; c < chunks; ++c) {
    const Measures m = measure_whole(data.subspan(c * kSampleChunk, kSampleChunk));
    sum.entropy += m.entropy;
    sum.correlation += m.correlation;
    sum.repetition += m.repetition;
  }
  const float n = static_cast<float>(chunks);
  return {sum.entropy / n, sum.correlation / n, sum.repetition / n};
}

// Variance of the leading bytes / 256, in f32 in index order; NaN for an empty buffer.
float variance_signal(std::span<const std::uint8_t> data) noexcept {
  const std::span<const std::uint8_t> head = data.first(std::min(data.size(), kSignalWindow));
  const float n = static_cast<float>(head.size());
  // The sums stay in float and in index order, because another precision or order can round
  // differently and so change the phase.
  float sum = 0.0f;
  for (std::uint8_t b : head) sum += static_cast<float>(b);
  const float mean = sum / n;
  float squares = 0.0f;
  for (std::uint8_t b : head) {
    const float d = static_cast<float>(b) - mean;
    squares += d * d;
  }
  const float variance = squares / n;
  // Half zeros and half 255s have mean 127.5 and variance 16256.25, for a signal of about 63.5,
  // the largest possible.
  return variance * kSignalScale;
}

}  // namespace

DataCharacteristics analyze_data(std::span<const std::uint8_t> data, std::uint32_t current_phase,
                                 Variant v) noexcept {
  const VariantRules& rules = rules_for(v);
  // Strictly greater: a buffer of exactly 1 MiB is still measured whole.
  const Measures m = rules.samples_large_inputs && data.size() > kSampleThreshold ? measure_sampled(data)
                                                                                  : measure_whole(data);
  DataCharacteristics c;
  c.entropy = m.entropy;
  c.correlation = m.correlation;
  c.repetition = m.repetition;
  c.compressibility = 1.0f - kCompressibilityPerBit * m.entropy;
  if (rules.variance_phase) {
    const float signal = variance_signal(data);
    // A correlation of exactly 0 takes the rising trend.
    const float trend = m.correlation > 0.0f ? kFallingTrend : kRisingTrend;
    // A low signal leaves EMERGENCY for PLUCK directly, bypassing select_phase. The NaN of an
    // empty buffer fails the comparison, so that case goes through select_phase.
    c.phase = current_phase == EMERGENCY && signal < kPluckExitSignal ? static_cast<std::uint32_t>(PLUCK)
                                                                      : select_phase(current_phase, signal, trend);
  } else {
    // Without the variance rule the entropy itself is the signal, and the trend is falling
    // whatever the correlation.
    c.phase = select_phase(current_phase, m.entropy, kFallingTrend);
  }
  return c;
}

}  // namespace zarvin
