// The frame calls: a stream's frames one at a time, for writers and readers that split it.
#include <cstdint>
#include <span>

#include <libdeflate.h>
#include <zlib.h>
#include <zarvin/zarvin.h>

#include "api/internal/c_bridge.h"
#include "engine/frame_codec.h"
#include "engine/frame_format.h"

namespace zarvin::api {
namespace {

Status peek(const void* src, std::size_t src_size, std::uint64_t index, zarvin_frame_info* info) {
  if (info == nullptr) return null_argument("info");
  *info = zarvin_frame_info{};
  if (src == nullptr && src_size > 0) return null_argument("src");
  const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(src), src_size);
  Result<FrameHeaderInfo> header = peek_frame(bytes.first(std::min(bytes.size(), kFramePeekLength)), index + 1);
  if (!header) return header.status();
  info->frame_size = header->frame_length;
  info->content_size = header->chunk_length;
  info->last = header->last ? 1 : 0;
  return {};
}

}  // namespace
}  // namespace zarvin::api

using zarvin::api::guarded;

extern "C" size_t zarvin_chunk_length(void) { return zarvin::kChunkLength; }

extern "C" size_t zarvin_frame_bound(size_t chunk_size) {
  return static_cast<size_t>(zarvin::frame_bound(chunk_size));
}

extern "C" size_t zarvin_frame_header_size(void) { return zarvin::kFramePeekLength; }

extern "C" zarvin_code zarvin_peek_frame(const void* src, size_t src_size, uint64_t index, zarvin_frame_info* info,
                                         zarvin_error* error) {
  return guarded(error, [&] { return zarvin::api::peek(src, src_size, index, info); });
}

extern "C" zarvin_code zarvin_encode_frame(const void*, size_t, const zarvin_frame_position*, int,
                                           const zarvin_options*, void*, size_t, size_t* dst_size,
                                           zarvin_error* error) {
  if (dst_size != nullptr) *dst_size = 0;
  return guarded(error, [] { return zarvin::Status(zarvin::StatusCode::kUnsupported, "frame encoding is not built yet"); });
}

extern "C" zarvin_code zarvin_decode_frame(const void*, size_t, const zarvin_frame_position*, void*, size_t,
                                           size_t* dst_size, zarvin_error* error) {
  if (dst_size != nullptr) *dst_size = 0;
  return guarded(error, [] { return zarvin::Status(zarvin::StatusCode::kUnsupported, "frame decoding is not built yet"); });
}

extern "C" uint32_t zarvin_crc32(uint32_t crc, const void* bytes, size_t size) {
  if (size == 0) return crc;
  return libdeflate_crc32(crc, bytes, size);
}

extern "C" uint32_t zarvin_crc32_combine(uint32_t crc_a, uint32_t crc_b, uint64_t length_b) {
  return static_cast<uint32_t>(crc32_combine64(crc_a, crc_b, static_cast<z_off64_t>(length_b)));
}
