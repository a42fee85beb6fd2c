// Version 2 frame headers, descriptors and totals written and checked.
#include "engine/frame_format.h"

#include <algorithm>

#include "common/little_endian.h"

namespace zarvin {
namespace {

// Turns headers, descriptors and totals into little-endian bytes and back. The writers check
// nothing and trust their caller's values, while read_frame_header and read_descriptors refuse
// what breaks the format. They build on each other: the header's bounds on chunk and frame length
// must hold before the descriptors are read, and the descriptors must then account for every byte
// of the frame.
constexpr std::size_t kHeaderCrcCovers = kFrameHeaderCrcOffset;  // the CRC covers every field before it

// Shared by writer and reader, so both sum the same range. `header` must hold at least
// kHeaderCrcCovers bytes.
std::uint32_t header_crc(const std::uint8_t* header) noexcept {
  return chunk_crc32(std::span<const std::uint8_t>(header, kHeaderCrcCovers));
}

}  // namespace

// For example, "checksum mismatch" and 3 give "checksum mismatch in frame 3".
std::string in_frame(const char* what, std::uint64_t frame) {
  return std::string(what) + " in frame " + std::to_string(frame);
}

std::array<std::uint8_t, kFrameHeaderSize> write_frame_header(const FrameHeader& header) noexcept {
  std::array<std::uint8_t, kFrameHeaderSize> out{};
  std::copy(kFrameMagic.begin(), kFrameMagic.end(), out.begin());
  out[kFrameVersionOffset] = kFrameVersion;
  out[kFrameFlagsOffset] = header.last ? kFrameFlagLast : 0;
  store_le<std::uint32_t>(&out[kFrameChunkLengthOffset], header.chunk_length);
  store_le<std::uint32_t>(&out[kFrameLengthOffset], header.frame_length);
  store_le<std::uint64_t>(&out[kFrameIndexOffset], header.index);
  store_le<std::uint64_t>(&out[kFrameOffsetOffset], header.offset);
  store_le<std::uint32_t>(&out[kFrameCrcBeforeOffset], header.crc_before);
  // Stored last, because it sums the fields written above.
  store_le<std::uint32_t>(&out[kFrameHeaderCrcOffset], header_crc(out.data()));
  return out;
}

Result<FrameHeader> read_frame_header(std::span<const std::uint8_t> bytes, std::uint64_t frame) {
  if (bytes.size() < kFrameHeaderSize) return {StatusCode::kTruncated, "truncated"};
  const std::uint8_t* h = bytes.data();
  // Comes before any field is used, so a damaged header is reported as a checksum mismatch and not
  // as odd flags or lengths.
  if (load_le<std::uint32_t>(h + kFrameHeaderCrcOffset) != header_crc(h)) {
    return {StatusCode::kCorrupt, in_frame("header checksum mismatch", frame)};
  }
  // The CRC matched, so the unknown bits were written as such: the frame is unsupported, not
  // corrupt.
  if ((h[kFrameFlagsOffset] & ~kFrameFlagsKnown) != 0) return {StatusCode::kUnsupported, "unsupported flags"};
  FrameHeader header;
  header.last = (h[kFrameFlagsOffset] & kFrameFlagLast) != 0;
  header.chunk_length = load_le<std::uint32_t>(h + kFrameChunkLengthOffset);
  header.frame_length = load_le<std::uint32_t>(h + kFrameLengthOffset);
  header.index = load_le<std::uint64_t>(h + kFrameIndexOffset);
  header.offset = load_le<std::uint64_t>(h + kFrameOffsetOffset);
  header.crc_before = load_le<std::uint32_t>(h + kFrameCrcBeforeOffset);
  // This limit also bounds the segment count, on which the decoder's fixed-size tables rely.
  if (header.chunk_length > kChunkLength) {
    return {StatusCode::kTooLarge, in_frame("chunk over the format's maximum", frame)};
  }
  // The least is a frame with empty payloads. Later subtractions of header, table and tail sizes
  // from frame_length rely on it not to wrap.
  if (header.frame_length < frame_overhead(header.chunk_length, header.last) ||
      header.frame_length > frame_length_bound(header.chunk_length, header.last)) {
    return {StatusCode::kCorrupt, in_frame("frame length does not fit its chunk", frame)};
  }
  return header;
}

void write_descriptor(const SegmentDescriptor& d, std::uint8_t* out) noexcept {
  out[kDescriptorTransformOffset] = static_cast<std::uint8_t>(d.recipe.transform);
  out[kDescriptorParameterOffset] = d.recipe.stride;
  out[kDescriptorCoderOffset] = static_cast<std::uint8_t>(d.recipe.coder);
  store_le<std::uint32_t>(out + kDescriptorStoredLengthOffset, d.stored_length);
}

// `bytes` starts at the table and may run on past it. On a refusal `out` may already hold some of
// the descriptors.
Status read_descriptors(const FrameHeader& header, std::span<const std::uint8_t> bytes, std::uint64_t frame,
                        SegmentDescriptors& out) {
  const std::size_t n = segments_in_chunk(header.chunk_length);
  const std::size_t table = kDescriptorSize * n;
  if (bytes.size() < table + kDescriptorCrcSize) return {StatusCode::kTruncated, "truncated"};
  if (chunk_crc32(bytes.first(table)) != load_le<std::uint32_t>(bytes.data() + table)) {
    return {StatusCode::kCorrupt, in_frame("descriptor checksum mismatch", frame)};
  }
  std::uint64_t payloads = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* at = bytes.data() + kDescriptorSize * i;
    Result<codec::SegmentRecipe> recipe =
        codec::parse_recipe(at[kDescriptorTransformOffset], at[kDescriptorParameterOffset], at[kDescriptorCoderOffset]);
    if (!recipe) {
      return {recipe.status().code(),
              in_frame(recipe.status().message().c_str(), frame) + " (segment " + std::to_string(i + 1) + ")"};
    }
    // The first segment has no earlier one in its frame to lean on, and frames decode
    // independently.
    if (i == 0 && recipe->coder == codec::Coder::kZstdLinked) {
      return {StatusCode::kCorrupt, in_frame("linked segment first in its frame", frame) + " (segment 1)"};
    }
    out[i].recipe = *recipe;
    out[i].stored_length = load_le<std::uint32_t>(at + kDescriptorStoredLengthOffset);
    // A payload may be as long as its segment but no longer: for a segment of 100 bytes, 100
    // passes and 101 is refused.
    if (out[i].stored_length > segment_length_at(header.chunk_length, i)) {
      return {StatusCode::kCorrupt, in_frame("segment longer than its bytes", frame)};
    }
    payloads += out[i].stored_length;
  }
  // Must be equal, not just fit: payloads of 100 and 40 bytes need a frame_length of the overhead
  // plus 140. Only then does the last payload end where the chunk CRC begins, a place the decoder
  // finds from the frame's end.
  if (frame_overhead(header.chunk_length, header.last) + payloads != header.frame_length) {
    return {StatusCode::kCorrupt, in_frame("segment lengths do not fill the frame", frame)};
  }
  return {};
}

std::array<std::uint8_t, kTotalsSize> write_totals(const StreamTotals& totals) noexcept {
  std::array<std::uint8_t, kTotalsSize> out{};
  store_le<std::uint64_t>(&out[kTotalsFrameCountOffset], totals.frame_count);
  store_le<std::uint64_t>(&out[kTotalsLengthOffset], totals.content_length);
  store_le<std::uint32_t>(&out[kTotalsCrcOffset], totals.content_crc);
  return out;
}

// The caller must make sure that kTotalsSize bytes are readable at `at`.
StreamTotals read_totals(const std::uint8_t* at) noexcept {
  return {load_le<std::uint64_t>(at + kTotalsFrameCountOffset), load_le<std::uint64_t>(at + kTotalsLengthOffset),
          load_le<std::uint32_t>(at + kTotalsCrcOffset)};
}

// The totals as they stand after this frame: index 4, offset 4000 and a chunk of 500 bytes give 5
// frames and 4500 bytes. The content CRC is joined from the two CRCs and the chunk's length,
// without the content itself.
StreamTotals totals_of(const FrameHeader& header, std::uint32_t chunk_crc) noexcept {
  return {header.index + 1, header.offset + header.chunk_length,
          crc32_combine(header.crc_before, chunk_crc, header.chunk_length)};
}

}  // namespace zarvin
