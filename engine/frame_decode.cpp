// Version 2 frames read: every claim checked before a byte is decoded, every byte checked
// once (each segment's CRC-32 taken right after it was decoded, by the same task).
#include "engine/internal/frame_decode.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <string>

#include "common/little_endian.h"
#include "engine/internal/source_reads.h"

namespace zarvin {
namespace {

FrameHeader header_of(const FrameHeaderInfo& info) noexcept {
  FrameHeader h;
  h.last = info.last;
  h.chunk_length = info.chunk_length;
  h.frame_length = info.frame_length;
  h.index = info.position.index;
  h.offset = info.position.offset;
  h.crc_before = info.position.crc_before;
  return h;
}

// A last frame's totals against its header and chunk CRC.
Status check_totals(const FrameHeader& h, std::uint32_t chunk_crc, const std::uint8_t* totals, std::uint64_t number) {
  const StreamTotals want = totals_of(h, chunk_crc);
  const StreamTotals got = read_totals(totals);
  if (got.frame_count != want.frame_count || got.content_length != want.content_length ||
      got.content_crc != want.content_crc) {
    return {StatusCode::kCorrupt, in_frame("stream totals disagree", number)};
  }
  return {};
}

std::size_t descriptors_length(std::uint64_t chunk_length) noexcept {
  return kDescriptorSize * segments_in_chunk(chunk_length) + kDescriptorCrcSize;
}

}  // namespace

Result<FrameHeaderInfo> peek_frame_v2(std::span<const std::uint8_t> bytes, std::uint64_t frame_number) {
  Result<FrameHeader> h = read_frame_header(bytes, frame_number);
  if (!h) return h.status();
  FrameHeaderInfo info;
  info.version = kFrameVersion;
  info.last = h->last;
  info.chunk_length = h->chunk_length;
  info.frame_length = h->frame_length;
  info.position = {h->index, h->offset, h->crc_before};
  return info;
}

std::uint32_t stored_chunk_crc_v2(std::span<const std::uint8_t> frame, const FrameHeaderInfo& header) noexcept {
  const std::size_t at = header.frame_length - kChunkCrcSize - (header.last ? kTotalsSize : 0);
  return load_le<std::uint32_t>(frame.data() + at);
}

Status decode_frame_v2(std::span<const std::uint8_t> frame, const FrameHeaderInfo& info, std::uint64_t number,
                       std::span<std::uint8_t> out, ThreadPool* pool, DecoderShelf& decoders,
                       SegmentCounter* progress) {
  const FrameHeader h = header_of(info);
  SegmentDescriptors descriptors;
  if (Status s = read_descriptors(h, frame.subspan(kFrameHeaderSize), number, descriptors); !s) return s;
  const std::uint32_t stored_crc = stored_chunk_crc_v2(frame, info);
  if (h.last) {
    if (Status s = check_totals(h, stored_crc, frame.data() + h.frame_length - kTotalsSize, number); !s) return s;
  }

  const std::size_t n = segments_in_chunk(h.chunk_length);
  std::array<std::size_t, kSegmentsPerChunk> payload_at{};
  std::size_t at = kFrameHeaderSize + descriptors_length(h.chunk_length);
  for (std::size_t i = 0; i < n; ++i) {
    payload_at[i] = at;
    at += descriptors[i].stored_length;
  }
  std::array<Status, kSegmentsPerChunk> status;
  std::array<std::uint32_t, kSegmentsPerChunk> crcs{};
  // A run: a segment and the linked segments after it, decoded in order by one task (each
  // needs the one before restored); runs decode in parallel.
  std::array<std::size_t, kSegmentsPerChunk> run_start{};
  std::size_t runs = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (descriptors[i].recipe.coder != codec::Coder::kZstdLinked) run_start[runs++] = i;
  }
  std::optional<TaskGroup> group;
  if (pool != nullptr) group.emplace(*pool);
  const auto decode_run = [&](std::size_t r) noexcept {
    const std::size_t end = r + 1 < runs ? run_start[r + 1] : n;
    std::size_t i = run_start[r];
    try {
      DecoderShelf::Lease decoder = decoders.take();
      for (; i < end; ++i) {
        const std::span<std::uint8_t> place = out.subspan(i * kSegmentLength, segment_length_at(h.chunk_length, i));
        const std::span<const std::uint8_t> previous =
            i == run_start[r] ? std::span<const std::uint8_t>() : out.subspan((i - 1) * kSegmentLength, kSegmentLength);
        status[i] = decoder->decode(descriptors[i].recipe,
                                    frame.subspan(payload_at[i], descriptors[i].stored_length), place, previous);
        if (!status[i]) return;  // the rest of the run needs this segment
        if (progress != nullptr) progress->fetch_add(descriptors[i].stored_length, std::memory_order_relaxed);
        // The next segment of the run waits for this one, but not for its CRC-32: on a
        // pool that is its own task, taken while the next segment decodes. A run's last
        // segment (most segments) is summed here, while it is in this processor's cache.
        bool queued = false;
        if (group && i + 1 < end) {
          try {
            group->run([&crcs, place, i] { crcs[i] = chunk_crc32(place); });
            queued = true;
          } catch (const std::bad_alloc&) {
          }
        }
        if (!queued) crcs[i] = chunk_crc32(place);
      }
    } catch (const std::bad_alloc&) {
      status[i] = Status(StatusCode::kOutOfMemory, "out of memory");
    }
  };
  if (!group || runs <= 1) {
    for (std::size_t r = 0; r < runs; ++r) decode_run(r);
  } else {
    for (std::size_t r = 0; r < runs; ++r) {
      try {
        group->run([&decode_run, r] { decode_run(r); });
      } catch (const std::bad_alloc&) {
        decode_run(r);  // not queued: decoded here
      }
    }
  }
  if (group) group->wait();
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!status[i]) {
      if (status[i].code() == StatusCode::kOutOfMemory) return status[i];
      return {StatusCode::kCorrupt, in_frame("corrupt segment", number) + " (segment " + std::to_string(i + 1) +
                                        ": " + status[i].message() + ")"};
    }
    crc = crc32_combine(crc, crcs[i], segment_length_at(h.chunk_length, i));
  }
  if (crc != stored_crc) return {StatusCode::kCorrupt, in_frame("checksum mismatch", number)};
  return {};
}

Status list_frame_v2(ByteSource& body, const FrameHeaderInfo& info, std::uint64_t number, FrameInfo& frame,
                     std::uint32_t& chunk_crc) {
  const Status truncated(StatusCode::kTruncated, "truncated");
  const FrameHeader h = header_of(info);
  const std::size_t n = segments_in_chunk(h.chunk_length);
  std::array<std::uint8_t, kDescriptorSize * kSegmentsPerChunk + kDescriptorCrcSize> room;
  const std::span<std::uint8_t> table(room.data(), descriptors_length(h.chunk_length));
  Result<std::size_t> got = read_up_to(body, table);
  if (!got) return got.status();
  if (*got < table.size()) return truncated;
  const std::uint64_t rest = h.frame_length - kFrameHeaderSize - table.size();
  SegmentDescriptors descriptors;
  if (Status s = read_descriptors(h, table, number, descriptors); !s) {
    // As the decoder, which reads the whole frame first: a cut frame is "truncated".
    Result<bool> whole = skip_bytes(body, rest);
    if (!whole) return whole.status();
    return *whole ? s : truncated;
  }
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < n; ++i) {
    SegmentInfo segment;
    segment.offset = offset;
    segment.original_length = static_cast<std::uint32_t>(segment_length_at(h.chunk_length, i));
    segment.stored_length = descriptors[i].stored_length;
    segment.recipe = descriptors[i].recipe;
    segment.kind = segment_kind_of(descriptors[i].recipe);
    frame.segments.push_back(segment);
    offset += segment.original_length;
  }
  Result<bool> skipped = skip_bytes(body, rest - kChunkCrcSize - (h.last ? kTotalsSize : 0));
  if (!skipped) return skipped.status();
  if (!*skipped) return truncated;
  std::array<std::uint8_t, kChunkCrcSize + kTotalsSize> tail{};
  const std::size_t tail_length = kChunkCrcSize + (h.last ? kTotalsSize : 0);
  Result<std::size_t> end = read_up_to(body, std::span<std::uint8_t>(tail.data(), tail_length));
  if (!end) return end.status();
  if (*end < tail_length) return truncated;
  chunk_crc = load_le<std::uint32_t>(tail.data());
  if (h.last) return check_totals(h, chunk_crc, tail.data() + kChunkCrcSize, number);
  return {};
}

}  // namespace zarvin
