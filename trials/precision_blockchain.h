// The precision trial's own blockchain-like data set: fixed 100-byte blocks without
// random bytes (not the transaction records of generate_blockchain_data in generators.h).
#pragma once

#include <cstdint>
#include <span>

namespace zarvin::precision {

inline constexpr std::size_t kBlockBytes = 100;
inline constexpr std::size_t kBlockPatternBytes = 96;

// Fills buf with blocks b = 1, 2, ...: a little-endian u32 timestamp
// 1,698,700,600 + 600 × (b − 1), written only when all 4 bytes fit, then the bytes
// (7 × b + i) mod 256 for i = 0..95 as far as the buffer reaches. Generation ends at the
// end of the buffer or at a timestamp that does not fit; bytes behind that are left as
// they are. Returns the number of blocks whose timestamp was written. Draws no random numbers.
std::size_t generate_blockchain_data(std::span<std::uint8_t> buf) noexcept;

}  // namespace zarvin::precision
