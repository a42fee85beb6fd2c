// Cheap single-precision statistics that let the data choose its own treatment.
// Every result depends on exact f32 arithmetic in index order; callers compare
// them with thresholds, so no routine here may reorder a floating-point sum.
#pragma once

#include <cstdint>
#include <span>

namespace zarvin {

// Shannon entropy of the byte values in bits per byte (0..8), summed over the
// values 0..255 in ascending order with p = (f32)count / (f32)len and log2f. 0 for an empty buffer.
[[nodiscard]] float calculate_entropy(std::span<const std::uint8_t> data) noexcept;

// Lag-1 autocorrelation with f32 sums in index order; 0 when fewer than 2 bytes or no variance.
[[nodiscard]] float calculate_correlation(std::span<const std::uint8_t> data) noexcept;

// Share of neighbouring pairs that are equal, (f32)count / (f32)(len - 1); 0 when fewer than 2 bytes.
[[nodiscard]] float calculate_repetition(std::span<const std::uint8_t> data) noexcept;

// Both neighbour statistics of one buffer, each bit for bit what calculate_correlation and
// calculate_repetition return, from two passes over the data instead of three.
struct NeighbourStatistics {
  float correlation = 0.0f;
  float repetition = 0.0f;
};
[[nodiscard]] NeighbourStatistics calculate_correlation_and_repetition(std::span<const std::uint8_t> data) noexcept;

// h = h * 33 + byte modulo 2^64 from h = 0: the container's checksum of its input.
[[nodiscard]] std::uint64_t calculate_checksum(std::span<const std::uint8_t> data) noexcept;

}  // namespace zarvin
