// Decisions of the hybrid preprocessing trial, taken from the single-precision statistics
// alone: which fixed pipelines a data set admits, which one the intelligent dispatch picks,
// and when a row beats the plain-gzip baseline. Pure functions, thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace zarvin::hybrid {

// Statistics of one data set, as calculate_entropy / calculate_correlation /
// calculate_repetition return them.
struct DataStats {
  float entropy;
  float correlation;
  float repetition;
};

// The preprocessing chains in front of gzip, in the order of the report's table.
enum class Pipeline { kGzip, kDelta, kRle, kDeltaRle, kRleDelta };

// Strict thresholds of the fixed pipelines, compared with the statistic widened to double.
inline constexpr double kDeltaCorrelation = 0.3;       // Delta → Gzip, and Delta → RLE → Gzip
inline constexpr double kRleRepetition = 0.3;          // RLE → Gzip, and RLE → Delta → Gzip
inline constexpr double kDeltaRleRepetition = 0.2;     // second condition of Delta → RLE → Gzip
inline constexpr double kRleDeltaCorrelation = 0.2;    // second condition of RLE → Delta → Gzip

// At-least thresholds of the dispatch.
inline constexpr double kSkipEntropy = 7.95;           // widened to double
inline constexpr double kDispatchRepetition = 0.3;     // widened to double
inline constexpr double kDispatchDeltaRleCorrelation = 0.6;  // widened to double
inline constexpr float kDispatchDeltaCorrelation = 0.5f;     // single precision

// One fixed pipeline row of the table: its label and the pipeline it runs.
struct FixedRow {
  const char* label;
  Pipeline pipeline;
};
inline constexpr std::array<FixedRow, 4> kFixedRows{{
    {"Zarvin: Delta → Gzip", Pipeline::kDelta},
    {"Zarvin: RLE → Gzip", Pipeline::kRle},
    {"Zarvin: Delta → RLE → Gzip", Pipeline::kDeltaRle},
    {"Zarvin: RLE → Delta → Gzip", Pipeline::kRleDelta},
}};

// Whether the fixed row running `pipeline` is shown for `s` (strict tests on widened
// values). kGzip is the baseline, which always runs.
[[nodiscard]] bool pipeline_admitted(Pipeline pipeline, const DataStats& s) noexcept;

// The dispatch's choice: the first rule that holds.
enum class Dispatch { kSkip, kDeltaRleGzip, kRleGzip, kDeltaGzip, kPureGzip };
[[nodiscard]] Dispatch select_dispatch(const DataStats& s) noexcept;

// "Non-Action (skip)", "Delta→RLE→Gzip", "RLE→Gzip", "Delta→Gzip" or "Pure Gzip".
[[nodiscard]] const char* dispatch_name(Dispatch d) noexcept;

// The pipeline a dispatch runs; nullopt for kSkip, which runs none (its row keeps the
// data set's own size).
[[nodiscard]] std::optional<Pipeline> dispatch_pipeline(Dispatch d) noexcept;

// The "✓" of a row: only a ratio strictly above the baseline's (relative > 1, single precision).
[[nodiscard]] bool beats_baseline(float relative) noexcept;

}  // namespace zarvin::hybrid
