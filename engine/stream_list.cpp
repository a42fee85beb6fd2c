// list_stream: every frame's header and package tables, read front to back; payloads are
// only peeked at (to tell how a segment was stored) and skipped.
#include <algorithm>
#include <new>

#include "compress/deflate_wrappers.h"
#include "common/little_endian.h"
#include "engine/frame_format.h"
#include "engine/internal/source_reads.h"
#include "engine/stream.h"
#include "orchestrator/segment_outcome.h"

namespace zarvin {
namespace {

constexpr std::uint8_t kGzipId1 = 0x1F;
constexpr std::uint8_t kGzipId2 = 0x8B;
// Enough of a payload to see its gzip header (and the outcome mark in it).
constexpr std::size_t kPeekLength = kGzipHeaderSize;
constexpr std::size_t kSkipStep = 64 * 1024;

// How a payload of type code `type` was made, from its first bytes.
SegmentKind segment_kind(std::uint8_t type, std::span<const std::uint8_t> start) noexcept {
  if (type == SEGMENT_STORED) return SegmentKind::kRaw;
  if (type == SEGMENT_GZIP) return SegmentKind::kDeflate;
  // A Zarvin payload is a gzip member (marked when a chain made it) or a pattern record.
  if (start.size() < 2 || start[0] != kGzipId1 || start[1] != kGzipId2) return SegmentKind::kFormula;
  return marked_outcome(start) ? SegmentKind::kChain : SegmentKind::kDeflate;
}

// Reads `length` bytes from `in` and forgets them; false when the source ends first.
Result<bool> skip(ByteSource& in, std::uint64_t length) {
  std::array<std::uint8_t, kSkipStep> scratch;
  while (length > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, scratch.size()));
    Result<std::size_t> got = read_up_to(in, std::span<std::uint8_t>(scratch.data(), want));
    if (!got) return got.status();
    if (*got < want) return false;
    length -= want;
  }
  return true;
}

Result<FrameInfo> list_frame(ByteSource& in, const FrameHeader& header, std::uint64_t number) {
  const Status truncated(StatusCode::kTruncated, "truncated");
  const std::size_t n = segments_in_chunk(header.chunk_length);
  const std::size_t tables_length = kPackageHeaderSize + kSegmentTableEntrySize * n;
  std::vector<std::uint8_t> tables;
  Result<std::size_t> got = append_up_to(in, tables, tables_length);
  if (!got) return got.status();
  if (*got < tables_length) return truncated;
  if (Status s = check_package_against_frame(header, tables, number); !s) {
    // As the decoder, which reads the whole frame first: a cut frame is "truncated".
    Result<bool> whole = skip(in, header.frame_length - kFrameHeaderSize - tables_length);
    if (!whole) return whole.status();
    return *whole ? s : truncated;
  }

  FrameInfo info;
  info.original_size = header.chunk_length;
  info.stored_size = header.frame_length;
  info.segment_kinds.reserve(n);
  info.segment_sizes.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t type = tables[kPackageHeaderSize + i];
    const std::uint32_t size = load_le<std::uint32_t>(&tables[kPackageHeaderSize + n + 4 * i]);
    std::array<std::uint8_t, kPeekLength> start{};
    const std::size_t peek = std::min<std::size_t>(size, start.size());
    Result<std::size_t> seen = read_up_to(in, std::span<std::uint8_t>(start.data(), peek));
    if (!seen) return seen.status();
    if (*seen < peek) return truncated;
    Result<bool> skipped = skip(in, size - peek);
    if (!skipped) return skipped.status();
    if (!*skipped) return truncated;
    info.segment_kinds.push_back(segment_kind(type, std::span<const std::uint8_t>(start.data(), peek)));
    info.segment_sizes.push_back(size);
  }
  Result<bool> trailer = skip(in, kFrameTrailerSize);
  if (!trailer) return trailer.status();
  if (!*trailer) return truncated;
  return info;
}

Result<StreamInfo> list_frames(ByteSource& in) {
  StreamInfo stream;
  bool last = false;
  for (std::uint64_t number = 1;; ++number) {
    std::array<std::uint8_t, kFrameHeaderSize> head{};
    Result<std::size_t> got = read_up_to(in, head);
    if (!got) return got.status();
    if (*got == 0 && number > 1) {
      if (Status end = check_stream_end(number - 1, last); !end) return end;
      break;
    }
    Result<FrameHeader> header = read_frame_header(std::span<const std::uint8_t>(head.data(), *got), number);
    if (!header) return header.status();
    last = header->last;
    Result<FrameInfo> frame = list_frame(in, *header, number);
    if (!frame) return frame.status();
    stream.compressed_size += frame->stored_size;
    stream.original_size += frame->original_size;
    stream.frames.push_back(std::move(*frame));
  }
  return stream;
}

}  // namespace

Result<StreamInfo> list_stream(ByteSource& in) {
  try {
    return list_frames(in);
  } catch (const std::bad_alloc&) {
    return {StatusCode::kOutOfMemory, "out of memory"};
  }
}

}  // namespace zarvin
