// Word delta in byte planes: a segment read as m = n / width little-endian unsigned integers of
// `width` bytes (2, 4 or 8), each replaced by its difference to the one before it (mod
// 2^(8 width); the first to 0), the difference zigzag-mapped (0, -1, 1, -2, ... become
// 0, 1, 2, 3, ...) and written as `width` byte planes; the n % width tail bytes follow as they
// are. Unlike the lane delta, a borrow carries across the bytes of a value, so a series that
// moves by small steps up and down leaves small numbers in the low plane and zeros above it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zarvin::codec {

// Writes the planes of `src`'s word deltas into dst. REQUIRES: width is 2, 4 or 8,
// dst.size() == src.size(), no overlap.
void word_delta_planes_encode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::size_t width) noexcept;

// Restores into dst the bytes whose word-delta planes (same width) are `src`. Any bytes are
// valid planes, so it cannot fail. REQUIRES: as word_delta_planes_encode.
void word_delta_planes_decode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::size_t width) noexcept;

}  // namespace zarvin::codec
