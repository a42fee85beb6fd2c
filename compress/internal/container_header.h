// The 40-byte header in front of every "ZRVN" container. Fields are little-endian and
// unaligned; they are read and written byte by byte, never by casting the buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace zarvin {

inline constexpr std::uint32_t kZarvinMagic = 0x4E56525A;  // the bytes "ZRVN"
inline constexpr std::uint32_t kZarvinVersion = 1;
inline constexpr std::size_t kZarvinHeaderSize = 40;

struct ZarvinHeader {
  std::uint32_t magic = kZarvinMagic;
  std::uint32_t version = kZarvinVersion;
  std::uint64_t original_size = 0;  // length of the uncompressed input
  std::uint32_t strategy = 0;       // CompressionStrategy whose chain made the payload
  std::uint32_t phase = 0;          // CompressionPhase from the analysis
  std::uint32_t passes = 0;         // stages in the chain, for reports only
  std::uint32_t compressed_size = 0;  // payload bytes behind the header
  std::uint64_t checksum = 0;       // calculate_checksum of the uncompressed input
};

// Writes the header into the first 40 bytes of `out`. REQUIRES: out.size() >= 40.
void write_header(const ZarvinHeader& h, std::span<std::uint8_t> out) noexcept;

// Reads the first 40 bytes of `in`; nullopt when `in` is shorter. The fields are not validated.
[[nodiscard]] std::optional<ZarvinHeader> read_header(std::span<const std::uint8_t> in) noexcept;

}  // namespace zarvin
