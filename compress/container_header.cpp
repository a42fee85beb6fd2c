// Byte-exact encoding of the container header.
#include "compress/internal/container_header.h"

#include "common/little_endian.h"

namespace zarvin {
namespace {

// Field offsets.
constexpr std::size_t kMagicAt = 0;
constexpr std::size_t kVersionAt = 4;
// The fields lie back to back, so each offset is the one before plus that field's width: the
// 64-bit size covers bytes 8 to 15, and the next field starts at 16.
constexpr std::size_t kOriginalSizeAt = 8;
constexpr std::size_t kStrategyAt = 16;
constexpr std::size_t kPhaseAt = 20;
constexpr std::size_t kPassesAt = 24;
constexpr std::size_t kCompressedSizeAt = 28;
constexpr std::size_t kChecksumAt = 32;

}  // namespace

// Does not check the room: `out` must hold at least 40 bytes, since the last store puts 8 bytes at
// offset 32.
void write_header(const ZarvinHeader& h, std::span<std::uint8_t> out) noexcept {
  store_le(out.data() + kMagicAt, h.magic);
  store_le(out.data() + kVersionAt, h.version);
  store_le(out.data() + kOriginalSizeAt, h.original_size);
  store_le(out.data() + kStrategyAt, h.strategy);
  store_le(out.data() + kPhaseAt, h.phase);
  store_le(out.data() + kPassesAt, h.passes);
  store_le(out.data() + kCompressedSizeAt, h.compressed_size);
  store_le(out.data() + kChecksumAt, h.checksum);
}

std::optional<ZarvinHeader> read_header(std::span<const std::uint8_t> in) noexcept {
  // Length is the only test here. A wrong magic or an unknown strategy code comes back as read, so
  // callers must check the values before relying on them.
  if (in.size() < kZarvinHeaderSize) return std::nullopt;
  ZarvinHeader h;
  h.magic = load_le<std::uint32_t>(in.data() + kMagicAt);
  h.version = load_le<std::uint32_t>(in.data() + kVersionAt);
  h.original_size = load_le<std::uint64_t>(in.data() + kOriginalSizeAt);
  h.strategy = load_le<std::uint32_t>(in.data() + kStrategyAt);
  h.phase = load_le<std::uint32_t>(in.data() + kPhaseAt);
  h.passes = load_le<std::uint32_t>(in.data() + kPassesAt);
  h.compressed_size = load_le<std::uint32_t>(in.data() + kCompressedSizeAt);
  h.checksum = load_le<std::uint64_t>(in.data() + kChecksumAt);
  return h;
}

}  // namespace zarvin
