// Frames one at a time: positions, the header check, the stream checker, and encoding and
// decoding a frame. Reading is dispatched on the frame's version.
#include "engine/frame_codec.h"

#include <algorithm>
#include <new>
#include <string>

#include "common/little_endian.h"
#include "engine/frame_format.h"
#include "engine/internal/frame_reader.h"
#include "engine/internal/source_reads.h"
#include "engine/v1/frame_v1.h"
#include "orchestrator/package_codec.h"

namespace zarvin {
namespace {

static_assert(kFramePeekLength >= kFrameHeaderSize);
static_assert(kFrameOverhead + kPackageHeaderSize >= kFramePeekLength, "a frame is never shorter than a peek");

// Bytes before the version byte: the magic.
constexpr std::size_t kVersionSeen = kFrameVersionOffset + 1;

Status out_of_place(std::uint64_t number) {
  return {StatusCode::kCorrupt, in_frame("frame out of place", number)};
}

}  // namespace

FramePosition next_position(const FramePosition& position, std::uint64_t chunk_length, std::uint32_t chunk_crc) noexcept {
  return {position.index + 1, position.offset + chunk_length, crc32_combine(position.crc_before, chunk_crc, chunk_length)};
}

FramePosition next_position(const FramePosition& position, std::span<const std::uint8_t> chunk) noexcept {
  return next_position(position, chunk.size(), chunk_crc32(chunk));
}

std::size_t chunk_length() noexcept { return kChunkLength; }

Result<FrameHeaderInfo> peek_frame(std::span<const std::uint8_t> bytes, std::uint64_t frame_number) {
  // The magic is judged first (a foreign file is "not a .zrv stream" however short), then
  // the version, which decides how the rest of the header is laid out.
  if (bytes.size() >= kVersionSeen && bytes[kFrameVersionOffset] == kFrameVersion) {
    return v1::peek_frame(bytes, frame_number);
  }
  return v1::peek_frame(bytes, frame_number);
}

Status StreamChecker::check_place(const FrameHeaderInfo& header) const {
  const std::uint64_t number = next_frame_number();
  if (open_version_ != 0 && header.version != open_version_) return out_of_place(number);
  return {};
}

void StreamChecker::advance(const FrameHeaderInfo& header, std::uint32_t chunk_crc) noexcept {
  ++frames_;
  expected_ = next_position(expected_, header.chunk_length, chunk_crc);
  open_version_ = header.version;
  if (header.last) {
    expected_ = {};
    open_version_ = 0;
  }
}

Status StreamChecker::finish() const {
  if (frames_ == 0) return {StatusCode::kCorrupt, "not a .zrv stream"};
  if (open_version_ != 0) return {StatusCode::kTruncated, "truncated"};
  return {};
}

std::uint32_t stored_chunk_crc(std::span<const std::uint8_t> frame, const FrameHeaderInfo& header) noexcept {
  (void)header;
  return v1::stored_chunk_crc(frame);
}

Status decode_frame_into(std::span<const std::uint8_t> frame, const FrameHeaderInfo& header, std::uint64_t number,
                         std::span<std::uint8_t> out, ThreadPool* pool) {
  return v1::decode_frame_into(frame, header, number, out, pool);
}

Status check_compress_options(const StreamCompressOptions& options) {
  if (!valid_deflate_settings({options.engine, options.level})) {
    return {StatusCode::kInvalidArgument, "deflate level " + std::to_string(options.level) + " out of range 1..12"};
  }
  return {};
}

Status encode_frame(std::span<const std::uint8_t> chunk, const FramePosition& position, bool last,
                    const StreamCompressOptions& options, std::vector<std::uint8_t>& out, ThreadPool* pool) {
  (void)position;  // version 1 frames do not record their place
  if (chunk.size() > kChunkLength) return {StatusCode::kInvalidArgument, "chunk longer than the chunk length"};
  if (Status s = check_compress_options(options); !s) return s;
  try {
    Result<std::vector<std::uint8_t>> package =
        encode_package(chunk, kSegmentLength, PackageOptions{options.engine, options.level}, pool);
    if (!package) return package.status();
    if (package->size() > package_length_bound(chunk.size())) {
      return {StatusCode::kInvalidArgument, "package longer than its frame allows"};
    }
    FrameHeader h;
    h.chunk_length = static_cast<std::uint32_t>(chunk.size());
    h.frame_length = static_cast<std::uint32_t>(kFrameOverhead + package->size());
    h.last = last;
    const auto header = write_frame_header(h);
    const std::size_t start = out.size();
    out.reserve(start + h.frame_length);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), package->begin(), package->end());
    out.resize(out.size() + kFrameTrailerSize);
    store_le<std::uint32_t>(out.data() + out.size() - kFrameTrailerSize, chunk_crc32(chunk));
  } catch (const std::bad_alloc&) {
    return {StatusCode::kOutOfMemory, "out of memory"};
  }
  return {};
}

Status decode_frame(std::span<const std::uint8_t> frame, StreamChecker& checker, std::vector<std::uint8_t>& out,
                    ThreadPool* pool) {
  const std::uint64_t number = checker.next_frame_number();
  Result<FrameHeaderInfo> header = peek_frame(frame.first(std::min(frame.size(), kFramePeekLength)), number);
  if (!header) return header.status();
  if (Status s = checker.check_place(*header); !s) return s;
  if (frame.size() < header->frame_length) return {StatusCode::kTruncated, "truncated"};
  if (frame.size() > header->frame_length) {
    return {StatusCode::kInvalidArgument, "bytes after the frame's end"};
  }
  const std::size_t start = out.size();
  try {
    out.resize(start + header->chunk_length);
  } catch (const std::bad_alloc&) {
    return {StatusCode::kOutOfMemory, "out of memory"};
  }
  if (Status s = decode_frame_into(frame, *header, number, std::span<std::uint8_t>(out).subspan(start), pool); !s) {
    out.resize(start);
    return s;
  }
  checker.advance(*header, stored_chunk_crc(frame, *header));
  return {};
}

Result<std::optional<FrameHeaderInfo>> FrameReader::next() {
  Result<std::size_t> got = read_up_to(in_, head_);
  if (!got) return got.status();
  head_length_ = *got;
  if (head_length_ == 0 && checker_.frames() > 0) {
    if (Status end = checker_.finish(); !end) return end;
    return std::optional<FrameHeaderInfo>();
  }
  Result<FrameHeaderInfo> header = peek_frame(std::span<const std::uint8_t>(head_.data(), head_length_), number());
  if (!header) return header.status();
  if (Status s = checker_.check_place(*header); !s) return s;
  header_ = *header;
  return std::optional<FrameHeaderInfo>(header_);
}

Result<std::span<const std::uint8_t>> FrameReader::read_frame(ByteBuffer& buffer) {
  const std::size_t length = header_.frame_length;
  Result<std::size_t> got = read_into(in_, buffer, length, std::span<const std::uint8_t>(head_.data(), head_length_));
  if (!got) return got.status();
  if (*got < length) return Status(StatusCode::kTruncated, "truncated");
  const std::span<const std::uint8_t> frame(buffer.data(), length);
  checker_.advance(header_, stored_chunk_crc(frame, header_));
  return frame;
}

Status FrameReader::list_frame(FrameInfo& info) {
  const std::size_t header_length = kFrameHeaderSize;
  PrefixedSource body(std::span<const std::uint8_t>(head_.data() + header_length, head_length_ - header_length), in_);
  info.number = number();
  info.version = header_.version;
  info.last = header_.last;
  info.position = header_.position;
  info.original_size = header_.chunk_length;
  info.stored_size = header_.frame_length;
  info.segments.clear();
  std::uint32_t chunk_crc = 0;
  if (Status s = v1::list_frame(body, header_, info.number, info, chunk_crc); !s) return s;
  checker_.advance(header_, chunk_crc);
  return {};
}

}  // namespace zarvin
