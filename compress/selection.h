// What the data's statistics select: the strategy (which chain of transforms runs) and
// the phase (a five-step state recorded in the container and shown in its report).
#pragma once

#include <array>
#include <cstdint>

#include "compress/variant.h"

namespace zarvin {

// Statistics of one buffer as analyze_data measures them, and the phase after it.
struct DataCharacteristics {
  float entropy = 0.0f;          // bits per byte, 0..8
  float correlation = 0.0f;      // lag-1 autocorrelation; 0 when undefined
  float repetition = 0.0f;       // share of equal neighbouring bytes, 0..1
  float compressibility = 0.0f;  // 1 - entropy / 8
  std::uint32_t phase = 0;       // CompressionPhase code
};

// Codes as stored in the container's `strategy` field.
enum CompressionStrategy : std::uint32_t {
  NONACTION = 0,       // stored copy
  FLOWING_RIVER = 1,   // delta, RLE, delta, RLE
  REPEATED_WAVES = 2,  // RLE, delta, RLE
  GENTLE_STREAM = 3,   // delta, RLE, gzip
  BALANCED_PATH = 4,   // delta, gzip
};

// Codes as stored in the container's `phase` field.
enum CompressionPhase : std::uint32_t {
  EMERGENCY = 0,
  PLUCK = 1,
  SUSTAIN = 2,
  FINE_TUNE = 3,
  LOCK = 4,
};

inline constexpr std::size_t kStrategyCount = 5;
inline constexpr std::size_t kPhaseCount = 5;

struct PhaseParams {
  double gamma;
  double k;
};

// One row per phase code; reports print k / gamma.
inline constexpr std::array<PhaseParams, kPhaseCount> PHASE_TABLE{{
    {0.04, 0.5},
    {0.005, 5.0},
    {0.008, 3.0},
    {0.01, 2.0},
    {0.012, 1.8},
}};

inline constexpr std::array<const char*, kStrategyCount> STRATEGY_NAMES{
    "Non-Action", "Flowing River", "Repeated Waves", "Gentle Stream", "Balanced Path"};
inline constexpr std::array<const char*, kPhaseCount> PHASE_NAMES{"Emergency", "Pluck", "Sustain", "Fine Tune", "Lock"};

// Shown for a code outside the tables (a container that zarvin_compress did not write).
inline constexpr const char* kUnknownName = "Unknown";

// Display name of a strategy or phase code; kUnknownName for a code outside 0..4.
[[nodiscard]] const char* strategy_name(std::uint32_t code) noexcept;
[[nodiscard]] const char* phase_name(std::uint32_t code) noexcept;

// Next phase from the caller's phase, a signal and a trend; the first rule that holds
// decides (see selection.cpp). A NaN signal matches no rule and keeps current_phase. Pure.
[[nodiscard]] std::uint32_t select_phase(std::uint32_t current_phase, float signal, float trend) noexcept;

// Strategy code for the statistics under the variant's thresholds. Pure.
[[nodiscard]] CompressionStrategy select_strategy(const DataCharacteristics& c, Variant v = kBuildVariant) noexcept;

}  // namespace zarvin
