// Phase and strategy rules.
#include "compress/selection.h"

namespace zarvin {
namespace {

// Maps measured statistics to a strategy code, and a signal with its trend to the next phase code.
// Both selectors are ordered rule lists in which the first match returns, so reordering rules
// changes results.
constexpr float kEmergencySignal = 10.0f;
constexpr double kLockSignal = 1e-6;
constexpr double kStepUpSignal = 0.01;
constexpr double kSustainSignal = 0.1;
constexpr double kStepDownSignal = 0.1;
constexpr float kEntropyBandLow = 5.0f;

}  // namespace

const char* strategy_name(std::uint32_t code) noexcept {
  return code < STRATEGY_NAMES.size() ? STRATEGY_NAMES[code] : kUnknownName;
}

const char* phase_name(std::uint32_t code) noexcept {
  return code < PHASE_NAMES.size() ? PHASE_NAMES[code] : kUnknownName;
}

std::uint32_t select_phase(std::uint32_t current_phase, float signal, float trend) noexcept {
  // Some thresholds are compared after widening the signal to double, as the phases were tuned.
  const double wide = signal;
  if (current_phase != EMERGENCY && signal > kEmergencySignal) return EMERGENCY;
  // Must precede the one-step rule, whose wider threshold also covers this signal: from PLUCK it
  // jumps straight to LOCK instead of SUSTAIN.
  if (wide < kLockSignal && trend < 0.0f && current_phase <= FINE_TUNE) return LOCK;
  if (wide < kStepUpSignal && current_phase <= SUSTAIN && trend < 0.0f) return current_phase + 1;
  if (wide < kSustainSignal && current_phase == PLUCK && trend < 0.0f) return SUSTAIN;
  // The lowest phase admitted here is SUSTAIN, so a step down ends at PLUCK at the lowest and
  // never reaches EMERGENCY.
  if (wide > kStepDownSignal && current_phase >= SUSTAIN) return trend > 0.0f ? current_phase - 1 : current_phase;
  return current_phase;
}

CompressionStrategy select_strategy(const DataCharacteristics& c, Variant v) noexcept {
  const VariantRules& r = rules_for(v);
  if (c.entropy >= r.nonaction_entropy) return NONACTION;
  if (c.correlation >= r.flowing_correlation) return FLOWING_RIVER;
  if (c.repetition >= r.repeated_repetition) return REPEATED_WAVES;
  // Entropy 6.0 means compressibility 0.25, under the 0.3 needed below, so only this band yields
  // GENTLE_STREAM for it.
  if (r.entropy_band && c.entropy >= kEntropyBandLow && c.entropy < r.nonaction_entropy) return GENTLE_STREAM;
  if (c.compressibility >= r.gentle_compressibility) return GENTLE_STREAM;
  return BALANCED_PATH;
}

}  // namespace zarvin
