// Version 2 frames read: the header and the descriptors checked before a byte is decoded,
// the totals and the chunk's CRC-32 once the frame is whole, every byte checked once (each
// segment's CRC-32 taken right after it was decoded, by the same task).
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

// Decodes one frame in runs: a run is a segment that stands alone plus the linked segments after
// it, each needing the bytes decoded just before it, so runs go in parallel and the segments
// inside one in order. ArrivingFrameV2 keeps the state: begin resets it, arrived may be called as
// more of the frame comes in, and finish needs the whole frame. Tasks write only per-segment
// results, which finish reads in order after waiting for the group. list_frame_v2 walks the same
// layout from a byte source and skips the payloads.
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
  // The expected totals follow from the header and the chunk's CRC alone, so this needs no decoded
  // byte.
  const StreamTotals want = totals_of(h, chunk_crc);
  const StreamTotals got = read_totals(totals);
  if (got.frame_count != want.frame_count || got.content_length != want.content_length ||
      got.content_crc != want.content_crc) {
    return {StatusCode::kCorrupt, in_frame("stream totals disagree", number)};
  }
  return {};
}

// Where a version 2 frame of `frame_length` bytes keeps its chunk CRC-32.
std::size_t chunk_crc_at(std::uint64_t frame_length, bool last) noexcept {
  // Counted back from the frame's end, so the payload lengths need not be known. frame_length must
  // have passed read_frame_header, whose lower bound keeps this subtraction from wrapping.
  return static_cast<std::size_t>(frame_length - kChunkCrcSize - (last ? kTotalsSize : 0));
}

std::size_t descriptors_length(std::uint64_t chunk_length) noexcept {
  return kDescriptorSize * segments_in_chunk(chunk_length) + kDescriptorCrcSize;
}

}  // namespace

Result<FrameHeaderInfo> peek_frame_v2(std::span<const std::uint8_t> bytes, std::uint64_t frame_number) {
  Result<FrameHeader> h = read_frame_header(bytes, frame_number);
  if (!h) return h.status();
  FrameHeaderInfo info;
  // Set, not read: read_frame_header looks at neither magic nor version, so the caller must
  // already know this is a version 2 frame.
  info.version = kFrameVersion;
  info.last = h->last;
  info.chunk_length = h->chunk_length;
  info.frame_length = h->frame_length;
  info.position = {h->index, h->offset, h->crc_before};
  return info;
}

// Needs the whole frame, since the field lies near its end and no length is checked here. The
// result is what the frame claims, not yet compared with the chunk.
std::uint32_t stored_chunk_crc_v2(std::span<const std::uint8_t> frame, const FrameHeaderInfo& header) noexcept {
  return load_le<std::uint32_t>(frame.data() + chunk_crc_at(header.frame_length, header.last));
}

Status decode_frame_v2(std::span<const std::uint8_t> frame, const FrameHeaderInfo& info, std::uint64_t number,
                       std::span<std::uint8_t> out, ThreadPool* pool, DecoderShelf& decoders,
                       SegmentCounter* progress) {
  // With no call to arrived, finish does everything: it reads the table and starts every run, the
  // last on this thread.
  ArrivingFrameV2 whole;
  whole.begin(info, number, pool, decoders, progress);
  return whole.finish(frame, out);
}

void ArrivingFrameV2::begin(const FrameHeaderInfo& header, std::uint64_t number, ThreadPool* pool,
                            DecoderShelf& decoders, SegmentCounter* progress) {
  // Must come first: tasks of an earlier frame may still use the members overwritten below.
  abandon();
  h_ = header_of(header);
  number_ = number;
  pool_ = pool;
  decoders_ = &decoders;
  progress_ = progress;
  frame_ = nullptr;
  out_ = {};
  table_read_ = false;
  table_ = {};
  segments_ = segments_in_chunk(h_.chunk_length);
  runs_ = 0;
  started_ = 0;
  status_.fill(Status());
  crcs_.fill(0);
  // Without a pool group_ stays empty, which makes start_runs decode on the calling thread.
  if (pool_ != nullptr) group_.emplace(*pool_);
  set_due();
}

// due_ is the count of frame bytes at which there is next something to do. With four segments and
// runs starting at 0 and 2, it goes from the table's end to payload_at_[2], then payload_at_[4],
// then frame_length. A refused table also waits for the whole frame, where finish reports it.
void ArrivingFrameV2::set_due() noexcept {
  if (!table_read_) {
    due_ = kFrameHeaderSize + descriptors_length(h_.chunk_length);
  } else if (!table_ || started_ == runs_) {
    due_ = h_.frame_length;
  } else {
    due_ = payload_at_[started_ + 1 < runs_ ? run_start_[started_ + 1] : segments_];
  }
}

void ArrivingFrameV2::read_table(std::span<const std::uint8_t> frame) {
  // Set even if the table is refused, so it is parsed once and the refusal stays in table_ for
  // finish.
  table_read_ = true;
  table_ = read_descriptors(h_, frame.subspan(kFrameHeaderSize), number_, descriptors_);
  if (!table_) return;
  std::size_t at = kFrameHeaderSize + descriptors_length(h_.chunk_length);
  for (std::size_t i = 0; i < segments_; ++i) {
    payload_at_[i] = at;
    at += descriptors_[i].stored_length;
    // If only segments 1 and 3 of four are linked, run_start_ becomes 0, 2. read_descriptors
    // refuses a linked first segment, so the first run starts at segment 0.
    if (descriptors_[i].recipe.coder != codec::Coder::kZstdLinked) run_start_[runs_++] = i;
  }
  // One entry past the last segment, so a run's end can be looked up the same way for the last
  // run.
  payload_at_[segments_] = at;
}

// `frame` is everything received so far, from the frame's first byte, not just the new part.
void ArrivingFrameV2::arrived(std::span<const std::uint8_t> frame, std::span<std::uint8_t> out) {
  place(frame, out);
  if (!table_read_) {
    if (frame.size() < kFrameHeaderSize + descriptors_length(h_.chunk_length)) return;
    read_table(frame);
  }
  if (!table_) {
    set_due();
    return;
  }
  std::size_t until = started_;
  // A run is ready once the payload of its last segment is in, which is where the next run's first
  // payload begins.
  while (until < runs_ && frame.size() >= payload_at_[until + 1 < runs_ ? run_start_[until + 1] : segments_]) {
    ++until;
  }
  // No run is kept for this thread when there is a pool, so the caller can go back to reading.
  start_runs(until, false);
  set_due();
}

// Starts the runs from started_ up to but not including `until`. With `inline_last` the calling
// thread decodes the last one instead of idling in the wait: of three runs, 0 and 1 are queued and
// 2 is decoded here.
void ArrivingFrameV2::start_runs(std::size_t until, bool inline_last) {
  while (started_ < until) {
    const std::size_t r = started_++;
    if (!group_ || (inline_last && r + 1 == until)) {
      decode_run(r);
      continue;
    }
    try {
      group_->run([this, r] { decode_run(r); });
    } catch (const std::bad_alloc&) {
      decode_run(r);  // not queued: decoded here
    }
  }
}

void ArrivingFrameV2::decode_run(std::size_t r) noexcept {
  const std::size_t end = r + 1 < runs_ ? run_start_[r + 1] : segments_;
  // Declared outside the try so that the handler can tell which segment ran out of memory.
  std::size_t i = run_start_[r];
  try {
    DecoderShelf::Lease decoder = decoders_->take();
    for (; i < end; ++i) {
      const std::span<std::uint8_t> place = out_.subspan(i * kSegmentLength, segment_length_at(h_.chunk_length, i));
      // Only a chunk's last segment can be shorter, so the one before is a full kSegmentLength. A
      // run's first segment gets an empty span.
      const std::span<const std::uint8_t> previous =
          i == run_start_[r] ? std::span<const std::uint8_t>() : out_.subspan((i - 1) * kSegmentLength, kSegmentLength);
      status_[i] = decoder->decode(descriptors_[i].recipe,
                                   std::span<const std::uint8_t>(frame_ + payload_at_[i], descriptors_[i].stored_length),
                                   place, previous);
      // Later segments keep their success status, but finish stops at this failure before it
      // reaches them.
      if (!status_[i]) return;  // the rest of the run needs this segment
      if (progress_ != nullptr) progress_->fetch_add(descriptors_[i].stored_length, std::memory_order_relaxed);
      // The next segment of the run waits for this one, but not for its CRC-32: on a
      // pool that is its own task, taken while the next segment decodes. A run's last
      // segment (most segments) is summed here, while it is in this processor's cache.
      bool queued = false;
      if (group_ && i + 1 < end) {
        try {
          // `place` and `i` are captured by value because the loop moves on while this task runs.
          group_->run([this, place, i] { crcs_[i] = chunk_crc32(place); });
          queued = true;
        } catch (const std::bad_alloc&) {
        }
      }
      if (!queued) crcs_[i] = chunk_crc32(place);
    }
  } catch (const std::bad_alloc&) {
    status_[i] = Status(StatusCode::kOutOfMemory, "out of memory");
  }
}

void ArrivingFrameV2::place(std::span<const std::uint8_t> frame, std::span<std::uint8_t> out) noexcept {
  // Written once the runs read them only: the frame and the chunk stay where they are.
  if (started_ > 0) return;
  // Until a run has started, each call may bring new addresses, so the caller's buffer may still
  // move as it grows.
  frame_ = frame.data();
  out_ = out;
}

// Runs decode straight into `out` before the chunk's CRC-32 is compared, so after a failure its
// bytes must not be used.
Status ArrivingFrameV2::finish(std::span<const std::uint8_t> frame, std::span<std::uint8_t> out) {
  place(frame, out);
  if (!table_read_) read_table(frame);
  if (!table_) {
    abandon();
    return table_;
  }
  const std::uint32_t stored_crc = load_le<std::uint32_t>(frame.data() + chunk_crc_at(h_.frame_length, h_.last));
  if (h_.last) {
    // Checked against the stored CRC before the remaining runs start, so wrong totals cost no
    // further decoding; the stored CRC itself is compared with the decoded bytes at the end.
    if (Status s = check_totals(h_, stored_crc, frame.data() + h_.frame_length - kTotalsSize, number_); !s) {
      abandon();
      return s;
    }
  }
  start_runs(runs_, true);
  // status_ and crcs_ may be read only after this wait, as tasks write them until then.
  abandon();
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < segments_; ++i) {
    if (!status_[i]) {
      // Running out of memory says nothing about the data, so it is passed on and not reported as
      // corruption.
      if (status_[i].code() == StatusCode::kOutOfMemory) return status_[i];
      return {StatusCode::kCorrupt, in_frame("corrupt segment", number_) + " (segment " + std::to_string(i + 1) +
                                        ": " + status_[i].message() + ")"};
    }
    crc = crc32_combine(crc, crcs_[i], segment_length_at(h_.chunk_length, i));
  }
  if (crc != stored_crc) return {StatusCode::kCorrupt, in_frame("checksum mismatch", number_)};
  return {};
}

// Cancels nothing: queued runs are waited for. A second call finds group_ empty and does nothing.
void ArrivingFrameV2::abandon() noexcept {
  if (!group_) return;
  // Waited for before it goes: the runs read group_ until they finish (optional's reset
  // marks it empty before the group's destructor waits).
  group_->wait();
  group_.reset();
}

// `body` must stand just after the frame's header. Payloads are not checked, and `chunk_crc` is
// the stored value.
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
  // What follows the table: payloads, chunk CRC and, in a last frame, the totals.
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
  // read_descriptors has matched the stored lengths to frame_length, so this skips exactly the
  // payloads.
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
