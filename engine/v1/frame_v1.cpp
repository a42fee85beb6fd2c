// Version 1 frames read: header, package against frame, package decoded on the pool,
// chunk CRC-32; and the listing's walk over the package tables.
#include "engine/v1/frame_v1.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/little_endian.h"
#include "compress/deflate_wrappers.h"
#include "engine/v1/frame_format.h"
#include "engine/internal/source_reads.h"
#include "orchestrator/package_codec.h"
#include "orchestrator/segment_outcome.h"

namespace zarvin::v1 {
namespace {

constexpr std::uint8_t kGzipId1 = 0x1F;
constexpr std::uint8_t kGzipId2 = 0x8B;
// Enough of a payload to see its gzip header (and the outcome mark in it).
constexpr std::size_t kPeekLength = kGzipHeaderSize;

FrameHeader v1_header(const FrameHeaderInfo& h) noexcept {
  FrameHeader v;
  v.chunk_length = h.chunk_length;
  v.frame_length = h.frame_length;
  v.last = h.last;
  return v;
}

// How a payload of type code `type` was made, from its first bytes.
SegmentKind segment_kind(std::uint8_t type, std::span<const std::uint8_t> start) noexcept {
  if (type == SEGMENT_STORED) return SegmentKind::kRaw;
  if (type == SEGMENT_GZIP) return SegmentKind::kDeflate;
  // A Zarvin payload is a gzip member (marked when a chain made it) or a pattern record.
  if (start.size() < 2 || start[0] != kGzipId1 || start[1] != kGzipId2) return SegmentKind::kFormula;
  return marked_outcome(start) ? SegmentKind::kChain : SegmentKind::kDeflate;
}

// The nearest recipe of the current format, for listings.
codec::SegmentRecipe recipe_of(SegmentKind kind) noexcept {
  using codec::Coder;
  using codec::Transform;
  switch (kind) {
    case SegmentKind::kDeflate: return {Transform::kNone, 1, Coder::kDeflate};
    case SegmentKind::kChain: return {Transform::kByteDelta, 1, Coder::kDeflate};
    case SegmentKind::kFormula: return {Transform::kFormula, 1, Coder::kStored};
    case SegmentKind::kRaw: break;
  }
  return {Transform::kNone, 1, Coder::kStored};
}

}  // namespace

static_assert(kMinFrameLength >= kFramePeekLength, "a frame is never shorter than a peek");

std::uint64_t max_frame_length() noexcept { return kMaxFrameLength; }

Result<FrameHeaderInfo> peek_frame(std::span<const std::uint8_t> bytes, std::uint64_t frame_number) {
  Result<FrameHeader> h = read_frame_header(bytes, frame_number);
  if (!h) return h.status();
  FrameHeaderInfo info;
  info.version = kFrameVersion;
  info.last = h->last;
  info.chunk_length = h->chunk_length;
  info.frame_length = h->frame_length;
  return info;
}

std::uint32_t stored_chunk_crc(std::span<const std::uint8_t> frame) noexcept {
  return load_le<std::uint32_t>(frame.data() + frame.size() - kFrameTrailerSize);
}

Status decode_frame_into(std::span<const std::uint8_t> frame, const FrameHeaderInfo& header, std::uint64_t number,
                         std::span<std::uint8_t> out, ThreadPool* pool) {
  const FrameHeader h = v1_header(header);
  const std::span<const std::uint8_t> package = frame.subspan(kFrameHeaderSize, h.package_length());
  if (Status s = check_package_against_frame(h, package, number); !s) return s;
  // The chunk's CRC-32 from its segments' (each taken by the thread that decoded it, from
  // its cache), joined in segment order: the CRC-32 of the chunk's bytes.
  std::vector<std::uint32_t> crcs(segments_in_chunk(h.chunk_length));
  const SegmentDecoded take_crc = [&crcs](std::size_t i, std::span<const std::uint8_t> bytes) {
    crcs[i] = chunk_crc32(bytes);
  };
  if (Status s = decode_package_into(package, out, pool, take_crc); !s) {
    if (s.code() == StatusCode::kOutOfMemory) return s;
    return {StatusCode::kCorrupt, in_frame("corrupt package", number) + " (" + s.message() + ")"};
  }
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < crcs.size(); ++i) {
    const std::size_t length = std::min(kSegmentLength, h.chunk_length - i * kSegmentLength);
    crc = crc32_combine(crc, crcs[i], length);
  }
  if (crc != stored_chunk_crc(frame)) return {StatusCode::kCorrupt, in_frame("checksum mismatch", number)};
  return {};
}

Status list_frame(ByteSource& body, const FrameHeaderInfo& header, std::uint64_t number, FrameInfo& info,
                  std::uint32_t& chunk_crc) {
  const Status truncated(StatusCode::kTruncated, "truncated");
  const FrameHeader h = v1_header(header);
  const std::size_t n = segments_in_chunk(h.chunk_length);
  const std::size_t tables_length = kPackageHeaderSize + kSegmentTableEntrySize * n;
  std::array<std::uint8_t, kPackageHeaderSize + kSegmentTableEntrySize * kSegmentsPerChunk> tables_room;
  const std::span<std::uint8_t> tables(tables_room.data(), tables_length);
  Result<std::size_t> got = read_up_to(body, tables);
  if (!got) return got.status();
  if (*got < tables_length) return truncated;
  if (Status s = check_package_against_frame(h, tables, number); !s) {
    // As the decoder, which reads the whole frame first: a cut frame is "truncated".
    Result<bool> whole = skip_bytes(body, h.frame_length - kFrameHeaderSize - tables_length);
    if (!whole) return whole.status();
    return *whole ? s : truncated;
  }
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t type = tables[kPackageHeaderSize + i];
    const std::uint32_t size = load_le<std::uint32_t>(&tables[kPackageHeaderSize + n + 4 * i]);
    std::array<std::uint8_t, kPeekLength> start{};
    const std::size_t peek = std::min<std::size_t>(size, start.size());
    Result<std::size_t> seen = read_up_to(body, std::span<std::uint8_t>(start.data(), peek));
    if (!seen) return seen.status();
    if (*seen < peek) return truncated;
    Result<bool> skipped = skip_bytes(body, size - peek);
    if (!skipped) return skipped.status();
    if (!*skipped) return truncated;
    SegmentInfo segment;
    segment.offset = offset;
    segment.original_length = static_cast<std::uint32_t>(std::min<std::uint64_t>(kSegmentLength, h.chunk_length - offset));
    segment.stored_length = size;
    segment.kind = segment_kind(type, std::span<const std::uint8_t>(start.data(), peek));
    segment.recipe = recipe_of(segment.kind);
    info.segments.push_back(segment);
    offset += segment.original_length;
  }
  std::array<std::uint8_t, kFrameTrailerSize> trailer{};
  Result<std::size_t> tail = read_up_to(body, trailer);
  if (!tail) return tail.status();
  if (*tail < trailer.size()) return truncated;
  chunk_crc = load_le<std::uint32_t>(trailer.data());
  return {};
}

}  // namespace zarvin::v1
