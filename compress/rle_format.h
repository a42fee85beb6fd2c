// Constants of the two run-length formats. A run token is three bytes behind a
// 0xFF marker; the library format stores [marker, value, count], the stream format
// [marker, count, value]. Every 0xFF data byte is coded inside a token.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarvin {

inline constexpr std::uint8_t kRunMarker = 0xFF;
inline constexpr std::size_t kTokenSize = 3;
inline constexpr std::size_t kMaxRun = 255;
// Runs of other values shorter than this are written raw.
inline constexpr std::size_t kMinTokenRun = 3;
// One 3-byte token stands for at most 255 bytes.
inline constexpr std::size_t kMaxExpansion = kMaxRun / kTokenSize;

enum class TokenLayout { kValueThenCount, kCountThenValue };

// Worst-case encoded size of n >= 1 bytes (lone markers alternating with other bytes).
[[nodiscard]] constexpr std::size_t rle_max_encoded_size(std::size_t n) noexcept { return 2 * n + 1; }

}  // namespace zarvin
