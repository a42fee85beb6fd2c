// Ratios, percentages and marks of the post-processing report.
#include "trials/postproc_figures.h"

namespace zarvin::postproc {
namespace {

// Both counts are rounded to float before dividing, so values above 2^24 can lose low bits; 0 / 0
// gives NaN.
float quotient(std::uint64_t a, std::uint64_t b) noexcept { return static_cast<float>(a) / static_cast<float>(b); }

}  // namespace

float ratio(std::uint64_t original, std::uint64_t size) noexcept { return quotient(original, size); }

// 150 against 100 gives (1.5 − 1) × 100 = 50.
double percent_above(std::uint64_t size, std::uint64_t reference) noexcept {
  return (static_cast<double>(quotient(size, reference)) - 1.0) * 100.0;
}

// 75 against 100 gives 25; the result turns negative once size exceeds chunked.
double improvement_percent(std::uint64_t size, std::uint64_t chunked) noexcept {
  return (1.0 - static_cast<double>(quotient(size, chunked))) * 100.0;
}

// Converting before subtracting keeps the unsigned values from wrapping: 1024 against 2048 gives
// −1.
double signed_difference_kb(std::uint64_t size, std::uint64_t reference) noexcept {
  return (static_cast<double>(size) - static_cast<double>(reference)) / 1024.0;
}

bool better_than_single(std::uint64_t size, std::uint64_t single) noexcept { return size < single; }

bool improves_chunks(std::uint64_t size, std::uint64_t chunked) noexcept { return size < chunked; }

}  // namespace zarvin::postproc
