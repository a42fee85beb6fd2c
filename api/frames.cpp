// The frame calls: a stream's frames one at a time, for writers and readers that split it.
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <zarvin/zarvin.h>

#include "api/internal/c_bridge.h"
#include "api/internal/options.h"
#include "common/little_endian.h"
#include "common/thread_pool.h"
#include "engine/checksum.h"
#include "engine/frame_codec.h"
#include "engine/frame_format.h"

namespace zarvin::api {
namespace {

// Handles single frames of a stream, so that a caller can encode, inspect, decode or move them out
// of order. A frame's place is its index, the content offset where it starts and the CRC-32 of the
// content before it; the caller supplies all three, and check_place_can_be rejects places that no
// stream could have. encode demands more, an offset that matches its own chunk length, while
// decode and place accept what any chunk length could give. The exported functions wrap these
// helpers in guarded, and the helpers set their size outputs to 0 first, so a failure leaves no
// stale size.
Status peek(const void* src, std::size_t src_size, std::uint64_t index, zarvin_frame_info* info) {
  if (info == nullptr) return null_argument("info");
  *info = zarvin_frame_info{};
  if (src == nullptr && src_size > 0) return null_argument("src");
  const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(src), src_size);
  // At most kFramePeekLength bytes are passed on, so src may hold a whole frame or several.
  // peek_frame takes a number counted from 1: index 0 is frame 1.
  Result<FrameHeaderInfo> header = peek_frame(bytes.first(std::min(bytes.size(), kFramePeekLength)), index + 1);
  // *info was zeroed above, so a refused header leaves zeros rather than a previous frame's
  // values.
  if (!header) return header.status();
  info->frame_size = header->frame_length;
  info->content_size = header->chunk_length;
  info->last = header->last ? 1 : 0;
  info->version = header->version;
  info->position = {header->position.index, header->position.offset, header->position.crc_before};
  return {};
}

// The pool of a one-off call on `threads` threads (none for one).
std::optional<ThreadPool> pool_for(unsigned threads) {
  const unsigned n = threads == ZARVIN_THREADS_ALL ? usable_cpu_count() : threads;
  // One thread means the caller's own, so no pool is made: a request for 1, or for all on a
  // machine with one usable CPU, gives nullopt, and a request for 4 gives a pool of 4.
  if (n <= 1) return std::nullopt;
  return std::optional<ThreadPool>(std::in_place, n);
}

Status copy_out(const std::vector<std::uint8_t>& bytes, void* dst, std::size_t dst_capacity, std::size_t* dst_size,
                const char* what) {
  // Checked before anything is written: a destination that is too small stays untouched and
  // *dst_size keeps the 0 its caller put there.
  if (bytes.size() > dst_capacity) {
    return {StatusCode::kTooLarge,
            std::string(what) + " of " + std::to_string(bytes.size()) + " bytes exceeds the destination of " +
                std::to_string(dst_capacity) + " bytes"};
  }
  // dst may be null when its capacity is 0, and memcpy must not be given a null pointer even for
  // no bytes.
  if (!bytes.empty()) std::memcpy(dst, bytes.data(), bytes.size());
  *dst_size = bytes.size();
  return {};
}

// Whether a frame of some stream could sit at `position`: the first frame at offset 0, no
// content (offset 0) with a CRC-32 other than that of nothing, more content before it than
// its frames can hold, or an index whose frame number does not fit refuse.
Status check_place_can_be(const zarvin_frame_position& position) {
  const auto refuse = [&](const std::string& why) {
    return Status(StatusCode::kInvalidArgument, "no frame sits at index " + std::to_string(position.index) +
                                                    ", offset " + std::to_string(position.offset) + ", crc_before " +
                                                    std::to_string(position.crc_before) + ": " + why);
  };
  // The number is index + 1, which would wrap to 0 for this index.
  if (position.index == UINT64_MAX) return refuse("its number does not fit");
  if (position.offset == 0 && position.crc_before != 0) return refuse("the CRC-32 of no bytes is 0");
  if (position.index == 0 && position.offset != 0) return refuse("a stream's first frame starts at offset 0");
  // The first test keeps the product from overflowing, and larger indexes skip the bound. At index
  // 2, an offset of 2 * kChunkLength is accepted and one byte more is refused. Smaller offsets
  // pass because a stream may use shorter chunks.
  if (position.index < UINT64_MAX / kChunkLength && position.offset > position.index * kChunkLength) {
    return refuse("the frames before it hold at most " + std::to_string(kChunkLength) + " bytes each");
  }
  return {};
}

// Encodes one chunk as the frame at position, with the checks running from pointers to options to
// place before any thread starts or any byte is compressed. crc_before goes into the frame as
// given, since the earlier content is not at hand to compare it with.
Status encode(const void* chunk, std::size_t chunk_size, const zarvin_frame_position* position, int last,
              const zarvin_options* options, void* dst, std::size_t dst_capacity, std::size_t* dst_size) {
  if (dst_size == nullptr) return null_argument("dst_size");
  *dst_size = 0;
  if (chunk == nullptr && chunk_size > 0) return null_argument("chunk");
  if (dst == nullptr && dst_capacity > 0) return null_argument("dst");
  if (position == nullptr) return null_argument("position");
  if (last != 0 && last != 1) return {StatusCode::kInvalidArgument, "last is " + std::to_string(last) + ", not 0 or 1"};
  Result<CheckedOptions> checked = check_compress_options(options);
  if (!checked) return checked.status();
  const std::size_t length = chunk_length(stream_compress_options(*checked));
  // A frame that is not last must be exactly full, or the offsets of those after it would not be
  // multiples of the chunk length. The last may hold anything from 0 to length bytes.
  if (chunk_size > length || (last == 0 && chunk_size != length)) {
    return {StatusCode::kInvalidArgument, "a chunk of " + std::to_string(chunk_size) + " bytes: every frame but a "
                                          "stream's last holds " + std::to_string(length)};
  }
  if (Status s = check_place_can_be(*position); !s) return s;
  // All earlier frames are full, so the offset is fixed by the index: frame index 3 starts at 3 *
  // length. The division comes first so that the multiplication cannot overflow.
  if (position->index > UINT64_MAX / length || position->offset != position->index * length) {
    return {StatusCode::kInvalidArgument, "frame " + std::to_string(position->index) + " cannot start at offset " +
                                              std::to_string(position->offset) + " with chunks of " +
                                              std::to_string(length) + " bytes"};
  }
  // Lives for this call only, so each call with more than one thread pays for starting and joining
  // them.
  std::optional<ThreadPool> pool = pool_for(checked->threads);
  std::vector<std::uint8_t> frame;
  const FramePosition at{position->index, position->offset, position->crc_before};
  // The frame is built in a vector because its size is known only afterwards. copy_out then
  // decides whether it fits dst.
  if (Status s = encode_frame({static_cast<const std::uint8_t*>(chunk), chunk_size}, at, last == 1,
                              stream_compress_options(*checked), frame, pool ? &*pool : nullptr);
      !s) {
    return s;
  }
  return copy_out(frame, dst, dst_capacity, dst_size, "a frame");
}

// Decodes one frame without its predecessors. position stands in for what reading them would have
// established, so it must be the place the frame was written for. No options are taken, and no
// pool is used.
Status decode(const void* src, std::size_t src_size, const zarvin_frame_position* position, void* dst,
              std::size_t dst_capacity, std::size_t* dst_size) {
  if (dst_size == nullptr) return null_argument("dst_size");
  *dst_size = 0;
  if (src == nullptr && src_size > 0) return null_argument("src");
  if (dst == nullptr && dst_capacity > 0) return null_argument("dst");
  if (position == nullptr) return null_argument("position");
  // A stream's chunk length is its writer's: any place some stream could give is taken,
  // and the frame must claim the very same.
  if (Status s = check_place_can_be(*position); !s) return s;
  // As if the frames before it had been read: its place is checked, and reasons name it
  // by its number in the stream.
  StreamChecker checker = StreamChecker::resume_at({position->index, position->offset, position->crc_before},
                                                   position->index);
  // Content is decoded straight into dst, with no copy in between, so dst_capacity must cover the
  // whole chunk. After a failure *dst_size stays 0, and the contents of dst should not be used.
  Result<std::size_t> chunk = decode_frame({static_cast<const std::uint8_t*>(src), src_size}, checker,
                                           {static_cast<std::uint8_t*>(dst), dst_capacity});
  if (!chunk) return chunk.status();
  *dst_size = *chunk;
  return {};
}

// The frame src moved to `position` (and made last or not): header rewritten and re-sealed,
// totals recomputed; descriptors, payloads and chunk CRC copied as they are.
Status place(const void* src, std::size_t src_size, const zarvin_frame_position* position, int last, void* dst,
             std::size_t dst_capacity, std::size_t* dst_size, zarvin_frame_position* next) {
  if (dst_size == nullptr) return null_argument("dst_size");
  *dst_size = 0;
  // Refused even with size 0, unlike in encode and decode, because there must be a frame to move.
  if (src == nullptr) return null_argument("src");
  if (dst == nullptr && dst_capacity > 0) return null_argument("dst");
  if (position == nullptr) return null_argument("position");
  if (last != 0 && last != 1) return {StatusCode::kInvalidArgument, "last is " + std::to_string(last) + ", not 0 or 1"};
  const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(src), src_size);
  // Read as frame number 1 whatever its old place, which is about to be replaced and plays no part
  // below.
  Result<FrameHeaderInfo> info = peek_frame(bytes.first(std::min(bytes.size(), kFramePeekLength)), 1);
  if (!info) return info.status();
  // The header and totals written below have the layout of kFrameVersion, so a frame of another
  // version cannot be rewritten this way.
  if (info->version != kFrameVersion) {
    return {StatusCode::kUnsupported, "a version " + std::to_string(info->version) + " frame has no place to set"};
  }
  // src must be exactly one frame, because the chunk CRC and the totals are found by counting back
  // from its end.
  if (info->frame_length != src_size) {
    return {StatusCode::kInvalidArgument, "src holds " + std::to_string(src_size) + " bytes, its frame " +
                                              std::to_string(info->frame_length)};
  }
  if (Status s = check_place_can_be(*position); !s) return s;
  // The content must also end within 64 bits: with a chunk of 10 bytes, the highest offset
  // accepted is UINT64_MAX - 10.
  if (position->offset > UINT64_MAX - info->chunk_length) {
    return {StatusCode::kInvalidArgument, "frame " + std::to_string(position->index) + " cannot start at offset " +
                                              std::to_string(position->offset)};
  }
  // Totals exist only in a last frame, so they are dropped here and added again if wanted. A last
  // frame of S bytes made not last shrinks to S - kTotalsSize, and the reverse grows by as much.
  // One that stays last keeps its size.
  const std::size_t body_end = src_size - (info->last ? kTotalsSize : 0);  // ends with the chunk CRC
  // Read before anything is written, because dst may overlap src and the writes below could
  // destroy it.
  const std::uint32_t chunk_crc = load_le<std::uint32_t>(bytes.data() + body_end - kChunkCrcSize);
  const std::size_t placed = body_end + (last == 1 ? kTotalsSize : 0);
  if (placed > dst_capacity) {
    return {StatusCode::kTooLarge, "a frame of " + std::to_string(placed) + " bytes exceeds the destination of " +
                                       std::to_string(dst_capacity) + " bytes"};
  }
  FrameHeader h;
  h.last = last == 1;
  h.chunk_length = info->chunk_length;
  h.frame_length = static_cast<std::uint32_t>(placed);
  h.index = position->index;
  h.offset = position->offset;
  h.crc_before = position->crc_before;
  auto* out = static_cast<std::uint8_t*>(dst);
  // dst may be src itself, where the body already sits in place, or overlap it, which memmove
  // allows. The body must move before the header is written: with dst a few bytes past src, the
  // new header would land on body bytes not yet copied.
  if (out != bytes.data()) std::memmove(out + kFrameHeaderSize, bytes.data() + kFrameHeaderSize, body_end - kFrameHeaderSize);
  const auto header = write_frame_header(h);
  std::memcpy(out, header.data(), header.size());
  // The totals come from the new header and the chunk CRC alone, so the content is not decoded.
  // They go right after the body, over the old ones when working in place.
  if (h.last) {
    const auto totals = write_totals(totals_of(h, chunk_crc));
    std::memcpy(out + body_end, totals.data(), totals.size());
  }
  // Gives the place of the frame that follows, so a caller can chain calls through a sequence of
  // frames. It is computed from h, not from position, so next and position may be the same struct.
  if (next != nullptr) {
    const FramePosition after = next_position({h.index, h.offset, h.crc_before}, h.chunk_length, chunk_crc);
    *next = {after.index, after.offset, after.crc_before};
  }
  *dst_size = placed;
  return {};
}

}  // namespace
}  // namespace zarvin::api

using zarvin::api::guarded;

extern "C" size_t zarvin_chunk_length(void) { return zarvin::chunk_length(); }

extern "C" size_t zarvin_level_chunk_length(int level) {
  // 0 marks an invalid level, and chunk_length_for_level is asked only about valid ones.
  return zarvin::codec::is_valid_level(level) ? zarvin::chunk_length_for_level(level) : 0;
}

extern "C" size_t zarvin_frame_bound(size_t chunk_size) {
  return static_cast<size_t>(zarvin::frame_bound(chunk_size));
}

// This is the peek length, the most that zarvin_peek_frame looks at, and not kFrameHeaderSize. A
// reader that fetches this many bytes, or what is left of the stream, has enough to peek.
extern "C" size_t zarvin_frame_header_size(void) { return zarvin::kFramePeekLength; }

extern "C" zarvin_code zarvin_peek_frame(const void* src, size_t src_size, uint64_t index, zarvin_frame_info* info,
                                         zarvin_error* error) {
  return guarded(error, [&] { return zarvin::api::peek(src, src_size, index, info); });
}

extern "C" zarvin_code zarvin_encode_frame(const void* chunk, size_t chunk_size, const zarvin_frame_position* position,
                                           int last, const zarvin_options* options, void* dst, size_t dst_capacity,
                                           size_t* dst_size, zarvin_error* error) {
  return guarded(error, [&] {
    return zarvin::api::encode(chunk, chunk_size, position, last, options, dst, dst_capacity, dst_size);
  });
}

extern "C" zarvin_code zarvin_decode_frame(const void* src, size_t src_size, const zarvin_frame_position* position,
                                           void* dst, size_t dst_capacity, size_t* dst_size, zarvin_error* error) {
  return guarded(error, [&] { return zarvin::api::decode(src, src_size, position, dst, dst_capacity, dst_size); });
}

extern "C" uint32_t zarvin_crc32(uint32_t crc, const void* bytes, size_t size) {
  // Returns before bytes is touched, so it may be null here. The CRC of no bytes is 0, so a
  // running CRC starts from 0 and is passed back in with each further piece.
  if (size == 0) return crc;
  return zarvin::crc32_update(crc, std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(bytes), size));
}

// Gives the CRC of A followed by B from their separate CRCs and the length of B, without the
// bytes. Frames handled in parallel can so have their crc_before worked out from their chunk CRCs.
extern "C" uint32_t zarvin_crc32_combine(uint32_t crc_a, uint32_t crc_b, uint64_t length_b) {
  return zarvin::crc32_combine(crc_a, crc_b, length_b);
}

extern "C" zarvin_code zarvin_place_frame(const void* src, size_t src_size, const zarvin_frame_position* position,
                                          int last, void* dst, size_t dst_capacity, size_t* dst_size,
                                          zarvin_frame_position* next, zarvin_error* error) {
  return guarded(error,
                 [&] { return zarvin::api::place(src, src_size, position, last, dst, dst_capacity, dst_size, next); });
}
