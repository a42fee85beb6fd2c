// Byte-exact encoding of the container header.
#include "compress/container_header.h"

namespace zarvin {
namespace {

template <typename T>
void put_le(std::span<std::uint8_t> out, std::size_t at, T v) noexcept {
  for (std::size_t k = 0; k < sizeof(T); ++k) out[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

template <typename T>
T get_le(std::span<const std::uint8_t> in, std::size_t at) noexcept {
  T v = 0;
  for (std::size_t k = 0; k < sizeof(T); ++k) v |= static_cast<T>(static_cast<T>(in[at + k]) << (8 * k));
  return v;
}

// Field offsets.
constexpr std::size_t kMagicAt = 0;
constexpr std::size_t kVersionAt = 4;
constexpr std::size_t kOriginalSizeAt = 8;
constexpr std::size_t kStrategyAt = 16;
constexpr std::size_t kPhaseAt = 20;
constexpr std::size_t kPassesAt = 24;
constexpr std::size_t kCompressedSizeAt = 28;
constexpr std::size_t kChecksumAt = 32;

}  // namespace

void write_header(const ZarvinHeader& h, std::span<std::uint8_t> out) noexcept {
  put_le(out, kMagicAt, h.magic);
  put_le(out, kVersionAt, h.version);
  put_le(out, kOriginalSizeAt, h.original_size);
  put_le(out, kStrategyAt, h.strategy);
  put_le(out, kPhaseAt, h.phase);
  put_le(out, kPassesAt, h.passes);
  put_le(out, kCompressedSizeAt, h.compressed_size);
  put_le(out, kChecksumAt, h.checksum);
}

std::optional<ZarvinHeader> read_header(std::span<const std::uint8_t> in) noexcept {
  if (in.size() < kZarvinHeaderSize) return std::nullopt;
  ZarvinHeader h;
  h.magic = get_le<std::uint32_t>(in, kMagicAt);
  h.version = get_le<std::uint32_t>(in, kVersionAt);
  h.original_size = get_le<std::uint64_t>(in, kOriginalSizeAt);
  h.strategy = get_le<std::uint32_t>(in, kStrategyAt);
  h.phase = get_le<std::uint32_t>(in, kPhaseAt);
  h.passes = get_le<std::uint32_t>(in, kPassesAt);
  h.compressed_size = get_le<std::uint32_t>(in, kCompressedSizeAt);
  h.checksum = get_le<std::uint64_t>(in, kChecksumAt);
  return h;
}

}  // namespace zarvin
