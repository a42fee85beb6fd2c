// How the Zarvin side of the per-segment contest codes its segments, chosen at run time: the
// entropy that decides the raw copy, and whether high-entropy segments are offered to the
// pattern stage. The deflate behind the gzip members is the package's (both workers use it:
// PackageOptions, DeflateSettings), not part of this record.
#pragma once

#include <array>
#include <cstdint>

namespace zarvin {

enum class EntropyPrecision : std::uint8_t {
  kFloat32,  // calculate_entropy: single-precision probabilities and sum
  kGmp256,   // calculate_entropy_gmp: 256-bit probabilities, products and sum
};

struct SegmentCodecOptions {
  EntropyPrecision entropy = EntropyPrecision::kFloat32;
  // The pattern path: a high-entropy segment that a formula regenerates becomes its pattern
  // record, a deflated result that does not shrink its segment becomes a raw copy, and the
  // decoders read pattern records and type code 3. Needs kGmp256 (the stage's analysis
  // decides with the 256-bit entropy the encoder has already measured).
  bool pattern_stage = false;

  friend constexpr bool operator==(const SegmentCodecOptions&, const SegmentCodecOptions&) = default;
};

// True when `options` is a combination the codec runs: no pattern stage without kGmp256.
[[nodiscard]] constexpr bool valid_segment_codec_options(const SegmentCodecOptions& options) noexcept {
  return !options.pattern_stage || options.entropy == EntropyPrecision::kGmp256;
}

// The three configurations of the orchestrator programs, by program.
inline constexpr SegmentCodecOptions kFloat32Segments{EntropyPrecision::kFloat32, false};  // zarvin_orch
inline constexpr SegmentCodecOptions kGmpSegments{EntropyPrecision::kGmp256, false};       // zarvin_orch_gmp
inline constexpr SegmentCodecOptions kPhase2Segments{EntropyPrecision::kGmp256, true};     // zarvin_orch_phase2

struct NamedSegmentOptions {
  const char* name;  // the program's name without "zarvin_"
  SegmentCodecOptions options;
};
inline constexpr std::array<NamedSegmentOptions, 3> kProgramSegmentOptions = {{
    {"orch", kFloat32Segments},
    {"orch_gmp", kGmpSegments},
    {"orch_phase2", kPhase2Segments},
}};

}  // namespace zarvin
