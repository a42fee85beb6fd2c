// The CRC-32 that frames and streams carry (the gzip polynomial), and joining two of them.
#pragma once

#include <cstdint>
#include <span>

namespace zarvin {

// The CRC-32 (reflected polynomial 0xEDB88320, as gzip and PNG) of `bytes`; 0 for none.
[[nodiscard]] std::uint32_t chunk_crc32(std::span<const std::uint8_t> bytes) noexcept;

// `crc` (the CRC-32 of some bytes A, 0 for none) continued over `bytes`: the CRC-32 of A
// followed by `bytes`, as libdeflate_crc32 and zlib's crc32 continue one. Thread-safe.
[[nodiscard]] std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) noexcept;

// The CRC-32 of A followed by B, from a = CRC-32(A), b = CRC-32(B) and B's length, without
// the bytes: writers on several threads or machines join their chunks' CRCs with it.
[[nodiscard]] std::uint32_t crc32_combine(std::uint32_t a, std::uint32_t b, std::uint64_t length_b) noexcept;

}  // namespace zarvin
