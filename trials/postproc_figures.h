// Figures of the post-processing report. Sizes are divided in single precision; the
// percentages finish in double. Pure functions, thread-safe.
#pragma once

#include <cstdint>

namespace zarvin::postproc {

// original / size in single precision (infinite for a size of 0).
[[nodiscard]] float ratio(std::uint64_t original, std::uint64_t size) noexcept;

// (size / reference − 1) × 100: the chunking overhead (C against S) and a method's
// "vs single" figure (M against S). Negative when size is below reference.
[[nodiscard]] double percent_above(std::uint64_t size, std::uint64_t reference) noexcept;

// (1 − size / chunked) × 100: a method's improvement on the chunked stream.
[[nodiscard]] double improvement_percent(std::uint64_t size, std::uint64_t chunked) noexcept;

// (size − reference) / 1024 as a signed difference in KB.
[[nodiscard]] double signed_difference_kb(std::uint64_t size, std::uint64_t reference) noexcept;

// "✓ Better" and the summary's "✓": only strictly below the single-gzip size.
[[nodiscard]] bool better_than_single(std::uint64_t size, std::uint64_t single) noexcept;

// The "helps" insight line of a method: only strictly below the chunked size.
[[nodiscard]] bool improves_chunks(std::uint64_t size, std::uint64_t chunked) noexcept;

}  // namespace zarvin::postproc
