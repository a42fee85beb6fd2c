// Run-length pair of the library format: run tokens are [0xFF, value, count]. Used by the compressor library's container.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace zarvin::library_rle {

// Encodes src into dst. Returns the bytes written (0 for an empty src), or nullopt
// when the coding does not fit dst; at most 2 * src.size() + 1 bytes are ever needed.
// REQUIRES: src and dst do not overlap.
[[nodiscard]] std::optional<std::size_t> rle_encode(std::span<const std::uint8_t> src,
                                                    std::span<std::uint8_t> dst) noexcept;

// Decodes any byte sequence into dst: a token with count 0 writes nothing, a marker
// with fewer than two bytes behind it is a literal. Returns the bytes written, or
// nullopt when they would not fit dst (nothing past dst is written). REQUIRES: no overlap.
[[nodiscard]] std::optional<std::size_t> rle_decode(std::span<const std::uint8_t> src,
                                                    std::span<std::uint8_t> dst) noexcept;

// The number of bytes rle_decode would write for `src` given unlimited room; reads
// src once and writes nothing, so a caller can size the destination exactly.
[[nodiscard]] std::size_t rle_decoded_size(std::span<const std::uint8_t> src) noexcept;

}  // namespace zarvin::library_rle
