// Byte-value counts of a buffer: the one histogram every entropy of the system starts from.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zarvin {

// counts[v] is how many bytes of the buffer hold the value v.
using ByteHistogram = std::array<std::uint64_t, 256>;

// Counts every byte value of `data`, exactly for a buffer of any length (an empty one gives
// all zeros). Interleaved tables and a register count for runs of one repeated byte keep
// it near memory speed on random and on run-heavy data alike. Pure; thread-safe.
[[nodiscard]] ByteHistogram byte_histogram(std::span<const std::uint8_t> data) noexcept;

}  // namespace zarvin
