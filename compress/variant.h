// The two builds of the compressor library. The default variant samples large inputs
// and derives the phase from a variance signal; the baseline variant measures the whole
// buffer, derives the phase from the entropy and uses its own strategy thresholds and
// a stricter stored-copy rule. Every difference sits in the one table below.
#pragma once

namespace zarvin {

enum class Variant { kDefault, kBaseline };

// When a chain's payload is replaced by a stored copy of the input.
enum class FallbackRule {
  kAboveTwoPercent,  // payload longer than 1.02 x input (compared in f32)
  kNotSmaller,       // payload not shorter than the input
};

struct VariantRules {
  bool samples_large_inputs;  // above 1 MiB, measure at most 8 chunks of 256 KiB
  bool variance_phase;        // phase signal from the variance of the first 1000 bytes
  float nonaction_entropy;    // entropy at or above this: store
  float flowing_correlation;  // correlation at or above this: delta, RLE, delta, RLE
  float repeated_repetition;  // repetition at or above this: RLE, delta, RLE
  bool entropy_band;          // entropy in [5.0, nonaction) selects delta, RLE, gzip
  float gentle_compressibility;
  FallbackRule fallback;
};

inline constexpr VariantRules kDefaultRules{true, true, 7.8f, 0.6f, 0.6f, true, 0.3f, FallbackRule::kAboveTwoPercent};
inline constexpr VariantRules kBaselineRules{false, false, 7.5f, 0.7f, 0.6f, false, 0.3f, FallbackRule::kNotSmaller};

[[nodiscard]] constexpr const VariantRules& rules_for(Variant v) noexcept {
  return v == Variant::kBaseline ? kBaselineRules : kDefaultRules;
}

// The variant a program is built with: the target zarvin_compress_baseline defines
// ZARVIN_BASELINE_VARIANT for its users. Internal linkage on purpose, so the library's
// own objects and a program's objects may each see their own value.
#ifdef ZARVIN_BASELINE_VARIANT
constexpr Variant kBuildVariant = Variant::kBaseline;
#else
constexpr Variant kBuildVariant = Variant::kDefault;
#endif

}  // namespace zarvin
