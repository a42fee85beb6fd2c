// The buffer calls: one stream compressed into, or decoded from, caller's memory.
#include <cstdint>
#include <limits>
#include <span>

#include <zarvin/zarvin.h>

#include "api/internal/c_bridge.h"
#include "api/internal/options.h"
#include "api/internal/span_sink.h"
#include "engine/frame_codec.h"
#include "engine/frame_format.h"
#include "engine/stream.h"

namespace zarvin::api {
namespace {

std::span<const std::uint8_t> bytes_in(const void* src, std::size_t size) noexcept {
  return {static_cast<const std::uint8_t*>(src), size};
}
std::span<std::uint8_t> bytes_out(void* dst, std::size_t size) noexcept {
  return {static_cast<std::uint8_t*>(dst), size};
}

// The longest frame of a chunk of `chunk` bytes.
std::uint64_t frame_bound_of(std::uint64_t chunk) noexcept { return frame_bound(chunk); }

// The bound of a stream of `size` bytes at any chunk length, or 0 when it exceeds
// `limit`. The shortest chunks make the most frames, and as many segments as any longer
// chunk length (every length is a multiple of the shortest), so their bound holds for all.
std::uint64_t stream_bound(std::uint64_t size, std::uint64_t limit) noexcept {
  const std::uint64_t full = size / kMinChunkLength;
  const std::uint64_t rest = size % kMinChunkLength;
  const std::uint64_t per_full = frame_bound_of(kMinChunkLength);
  if (full > (limit - frame_bound_of(rest)) / per_full) return 0;
  // An empty input, or a stream of full chunks only, still ends in one frame: its
  // last chunk is the final full one, or the empty chunk.
  const std::uint64_t tail = (rest > 0 || full == 0) ? frame_bound_of(rest) : 0;
  return full * per_full + tail;
}

Status compress_buffer(const void* src, std::size_t src_size, void* dst, std::size_t dst_capacity,
                       std::size_t* dst_size, const zarvin_options* options) {
  if (dst_size == nullptr) return null_argument("dst_size");
  *dst_size = 0;
  if (src == nullptr && src_size > 0) return null_argument("src");
  if (dst == nullptr && dst_capacity > 0) return null_argument("dst");
  Result<CheckedOptions> checked = check_compress_options(options);
  if (!checked) return checked.status();
  MemorySource in(bytes_in(src, src_size));
  SpanSink out(bytes_out(dst, dst_capacity), "destination");
  if (Status s = compress_stream(in, out, stream_compress_options(*checked)); !s) return s;
  *dst_size = out.used();
  return {};
}

Status decompress_buffer(const void* src, std::size_t src_size, void* dst, std::size_t dst_capacity,
                         std::size_t* dst_size, const zarvin_options* options) {
  if (dst_size == nullptr) return null_argument("dst_size");
  *dst_size = 0;
  if (src == nullptr && src_size > 0) return null_argument("src");
  if (dst == nullptr && dst_capacity > 0) return null_argument("dst");
  Result<CheckedOptions> checked = check_decompress_options(options);
  if (!checked) return checked.status();
  MemorySource in(bytes_in(src, src_size));
  SpanSink out(bytes_out(dst, dst_capacity), "output cap");
  if (Status s = decompress_stream(in, out, stream_decompress_options(*checked)); !s) return s;
  *dst_size = out.used();
  return {};
}

Status content_size_of(const void* src, std::size_t src_size, std::uint64_t* content_size) {
  if (content_size == nullptr) return null_argument("content_size");
  *content_size = 0;
  if (src == nullptr && src_size > 0) return null_argument("src");
  const std::span<const std::uint8_t> stream = bytes_in(src, src_size);
  std::uint64_t total = 0;
  std::uint64_t frames = 0;
  bool last = false;
  std::size_t at = 0;
  while (at < stream.size() || frames == 0) {
    const std::span<const std::uint8_t> head = stream.subspan(at, std::min(kFramePeekLength, stream.size() - at));
    Result<FrameHeaderInfo> header = peek_frame(head, frames + 1);
    if (!header) return header.status();
    ++frames;
    if (header->frame_length > stream.size() - at) return {StatusCode::kTruncated, "truncated"};
    at += header->frame_length;
    total += header->chunk_length;
    last = header->last;
  }
  if (!last) return {StatusCode::kTruncated, "truncated"};
  *content_size = total;
  return {};
}

}  // namespace
}  // namespace zarvin::api

using zarvin::api::guarded;

extern "C" size_t zarvin_compress_bound(size_t src_size) {
  return static_cast<size_t>(zarvin::api::stream_bound(src_size, std::numeric_limits<size_t>::max()));
}

extern "C" zarvin_code zarvin_compress(const void* src, size_t src_size, void* dst, size_t dst_capacity,
                                       size_t* dst_size, const zarvin_options* options, zarvin_error* error) {
  return guarded(error, [&] {
    return zarvin::api::compress_buffer(src, src_size, dst, dst_capacity, dst_size, options);
  });
}

extern "C" zarvin_code zarvin_decompress(const void* src, size_t src_size, void* dst, size_t dst_capacity,
                                         size_t* dst_size, const zarvin_options* options, zarvin_error* error) {
  return guarded(error, [&] {
    return zarvin::api::decompress_buffer(src, src_size, dst, dst_capacity, dst_size, options);
  });
}

extern "C" zarvin_code zarvin_content_size(const void* src, size_t src_size, uint64_t* content_size,
                                           zarvin_error* error) {
  return guarded(error, [&] { return zarvin::api::content_size_of(src, src_size, content_size); });
}
