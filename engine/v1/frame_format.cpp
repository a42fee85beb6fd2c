// Version 1 frame headers written and checked, and the package held against its frame.
#include "engine/v1/frame_format.h"

#include <algorithm>

#include "common/little_endian.h"

namespace zarvin::v1 {
namespace {

// Builds the fixed-size version 1 header and checks it on the way back in, then holds the
// package's own header and tables against it. A reader calls read_frame_header first, and its
// checked lengths feed check_package_against_frame. Writing and checking share one CRC helper, and
// both checks take the end of the tables from tables_end, so the two sides cannot drift apart.
constexpr std::size_t kHeaderCrcCovers = kFrameHeaderCrcOffset;  // the CRC covers every field before it

std::uint32_t header_crc(const std::uint8_t* header) noexcept {
  return chunk_crc32(std::span<const std::uint8_t>(header, kHeaderCrcCovers));
}

std::size_t tables_end(std::uint64_t chunk_length) noexcept {
  return kPackageHeaderSize + kSegmentTableEntrySize * segments_in_chunk(chunk_length);
}

}  // namespace

std::array<std::uint8_t, kFrameHeaderSize> write_frame_header(const FrameHeader& header) noexcept {
  std::array<std::uint8_t, kFrameHeaderSize> out{};
  std::copy(kFrameMagic.begin(), kFrameMagic.end(), out.begin());
  out[kFrameVersionOffset] = kFrameVersion;
  out[kFrameFlagsOffset] = header.last ? kFrameFlagLast : 0;
  store_le<std::uint32_t>(&out[kFrameChunkLengthOffset], header.chunk_length);
  store_le<std::uint32_t>(&out[kFrameLengthOffset], header.frame_length);
  // Stored last, since the CRC is taken over the bytes already placed in `out`.
  store_le<std::uint32_t>(&out[kFrameHeaderCrcOffset], header_crc(out.data()));
  return out;
}

Result<FrameHeader> read_frame_header(std::span<const std::uint8_t> bytes, std::uint64_t frame) {
  // Compares only the magic bytes present, so a stream ending after "ZRV" is truncated while "ZRX"
  // is a wrong magic. Empty input counts as a wrong magic.
  const std::size_t magic_seen = std::min(bytes.size(), kFrameMagic.size());
  if (bytes.empty() || !std::equal(bytes.begin(), bytes.begin() + magic_seen, kFrameMagic.begin())) {
    if (frame == 1) return {StatusCode::kCorrupt, "not a .zrv stream"};
    return {StatusCode::kCorrupt, "trailing bytes after frame " + std::to_string(frame - 1) + " are not a frame"};
  }
  if (bytes.size() < kFrameHeaderSize) return {StatusCode::kTruncated, "truncated"};
  const std::uint8_t* h = bytes.data();
  // A later version may lay its header out otherwise: the version is judged before the CRC.
  if (h[kFrameVersionOffset] != kFrameVersion) {
    return {StatusCode::kUnsupported, "unsupported version " + std::to_string(h[kFrameVersionOffset])};
  }
  if (load_le<std::uint32_t>(h + kFrameHeaderCrcOffset) != header_crc(h)) {
    return {StatusCode::kCorrupt, in_frame("header checksum mismatch", frame)};
  }
  // After the CRC, so a damaged flag byte reports a checksum mismatch and not an unsupported
  // feature.
  if ((h[kFrameFlagsOffset] & ~kFrameFlagsKnown) != 0) return {StatusCode::kUnsupported, "unsupported flags"};
  FrameHeader header;
  header.chunk_length = load_le<std::uint32_t>(h + kFrameChunkLengthOffset);
  header.frame_length = load_le<std::uint32_t>(h + kFrameLengthOffset);
  header.last = (h[kFrameFlagsOffset] & kFrameFlagLast) != 0;
  if (header.chunk_length > kChunkLength) {
    return {StatusCode::kTooLarge, in_frame("chunk over the format's maximum", frame)};
  }
  // The least has every payload empty, the most has each as long as its segment, so the two differ
  // by exactly chunk_length; for an empty chunk they are equal.
  const std::uint64_t least = kFrameOverhead + tables_end(header.chunk_length);
  const std::uint64_t most = kFrameOverhead + package_length_bound(header.chunk_length);
  if (header.frame_length < least || header.frame_length > most) {
    return {StatusCode::kCorrupt, in_frame("frame length does not fit its chunk", frame)};
  }
  return header;
}

// Needs a header that passed read_frame_header: package_length() subtracts the overhead unsigned
// and would wrap on a shorter frame_length.
Status check_package_against_frame(const FrameHeader& header, std::span<const std::uint8_t> package,
                                   std::uint64_t frame) {
  const auto disagree = [frame] {
    return Status(StatusCode::kCorrupt, "package disagrees with frame " + std::to_string(frame));
  };
  const std::optional<PackageHeader> ph = read_package_header(package);
  if (!ph) return {StatusCode::kTruncated, "truncated"};
  const std::size_t n = segments_in_chunk(header.chunk_length);
  if (ph->magic != kPackageMagic || ph->version != kPackageVersion || ph->original_size != header.chunk_length ||
      ph->segment_size_kb != kSegmentLength / kSegmentSizeUnit || ph->num_segments != n) {
    return disagree();
  }
  const std::size_t end = tables_end(header.chunk_length);
  if (package.size() < end) return {StatusCode::kTruncated, "truncated"};
  // 64 bits wide, so that large table sizes cannot wrap round to a matching sum.
  std::uint64_t payloads = 0;
  // The n one-byte types come first: with 3 segments the sizes start 3 bytes after the package
  // header.
  const std::uint8_t* sizes = package.data() + kPackageHeaderSize + n;
  for (std::size_t i = 0; i < n; ++i) payloads += load_le<std::uint32_t>(sizes + 4 * i);
  // Compared with the frame's length, not package.size(), because list_frame passes only the
  // header and tables.
  if (end + payloads != header.package_length()) return disagree();
  return {};
}

}  // namespace zarvin::v1
