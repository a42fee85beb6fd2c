// The reader of version 2 frames: the header, the descriptors and the totals checked,
// the segments decoded on a pool, the chunk's CRC-32 checked; and the listing's walk
// over a frame that skips its payloads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "common/status.h"
#include "common/thread_pool.h"
#include "engine/frame_codec.h"
#include "engine/frame_format.h"
#include "engine/internal/segment_workers.h"
#include "engine/stream.h"

namespace zarvin {

// peek_frame for a frame whose version byte is 2 (`bytes` as peek_frame's).
[[nodiscard]] Result<FrameHeaderInfo> peek_frame_v2(std::span<const std::uint8_t> bytes, std::uint64_t frame_number);

// The chunk CRC-32 a whole version 2 frame stores.
[[nodiscard]] std::uint32_t stored_chunk_crc_v2(std::span<const std::uint8_t> frame, const FrameHeaderInfo& header) noexcept;

// Checks and decodes the whole version 2 frame `frame` (header from peek_frame_v2) into
// `out` (exactly its chunk length): descriptors, totals, each segment with a decoder from
// `decoders` as a task of `pool` (null: the calling thread), each segment's CRC-32 taken
// by the task that decoded it, the chunk's CRC-32. Refusals name frame `number`.
// `progress` (if any) gets each segment's stored length once it is decoded.
[[nodiscard]] Status decode_frame_v2(std::span<const std::uint8_t> frame, const FrameHeaderInfo& header,
                                     std::uint64_t number, std::span<std::uint8_t> out, ThreadPool* pool,
                                     DecoderShelf& decoders, SegmentCounter* progress = nullptr);

// A version 2 frame decoded while its bytes arrive, with decode_frame_v2's checks and
// result: once the descriptors are in and pass their checks, each run (a segment and the
// linked segments after it, decoded in order by one task) starts on the pool as soon as
// its payloads are in. Nothing is judged before finish(), which decodes the runs not yet
// started, waits for all of them and checks the totals and the chunk's CRC-32 of the whole
// frame; a fault found early (the descriptors, a segment) is its result. Used by one
// thread at a time (the runs are the pool's); reusable frame after frame.
class ArrivingFrameV2 {
 public:
  ArrivingFrameV2() = default;
  ~ArrivingFrameV2() { abandon(); }
  ArrivingFrameV2(const ArrivingFrameV2&) = delete;
  ArrivingFrameV2& operator=(const ArrivingFrameV2&) = delete;

  // Starts frame `number` with `header` (from peek_frame_v2), after the previous frame's
  // runs are done (abandon()). `decoders` and `progress` as decode_frame_v2's.
  void begin(const FrameHeaderInfo& header, std::uint64_t number, ThreadPool* pool, DecoderShelf& decoders,
             SegmentCounter* progress = nullptr);
  // How many of the frame's bytes arrived() needs to start more work: the end of the
  // descriptors, then the end of the next run's payloads; the frame's length once there is
  // nothing more to start early (or the descriptors were refused).
  [[nodiscard]] std::size_t due() const noexcept { return due_; }
  // `frame`: the frame's first bytes (at least due(); they stay in place, and are not
  // changed, until finish() or abandon()); `out`: the chunk's place (its chunk length).
  // Reads the descriptors once they are in and starts every run whose payloads are; never
  // waits (with a null pool the runs decode here).
  void arrived(std::span<const std::uint8_t> frame, std::span<std::uint8_t> out);
  // `frame`: the whole frame, at the place arrived() saw; `out` as arrived()'s. Decodes
  // the rest (on the pool, and on this thread), waits, checks; the result of the frame.
  [[nodiscard]] Status finish(std::span<const std::uint8_t> frame, std::span<std::uint8_t> out);
  // Waits for the runs started, which may then be dropped with their buffers.
  void abandon() noexcept;

 private:
  void place(std::span<const std::uint8_t> frame, std::span<std::uint8_t> out) noexcept;
  void read_table(std::span<const std::uint8_t> frame);
  // Starts runs up to (not including) run `until`; the last one on this thread when
  // `inline_last`.
  void start_runs(std::size_t until, bool inline_last);
  void decode_run(std::size_t r) noexcept;
  void set_due() noexcept;

  FrameHeader h_;
  std::uint64_t number_ = 0;
  ThreadPool* pool_ = nullptr;
  DecoderShelf* decoders_ = nullptr;
  SegmentCounter* progress_ = nullptr;
  const std::uint8_t* frame_ = nullptr;
  std::span<std::uint8_t> out_;
  std::size_t due_ = 0;
  bool table_read_ = false;
  Status table_;  // the descriptors' and totals' check, once read
  SegmentDescriptors descriptors_{};
  std::size_t segments_ = 0;
  std::array<std::size_t, kSegmentsPerChunk + 1> payload_at_{};  // and the payloads' end
  std::array<std::size_t, kSegmentsPerChunk> run_start_{};
  std::size_t runs_ = 0;
  std::size_t started_ = 0;  // runs started
  std::array<Status, kSegmentsPerChunk> status_;
  std::array<std::uint32_t, kSegmentsPerChunk> crcs_{};
  std::optional<TaskGroup> group_;
};

// Reads the rest of a version 2 frame from `body` (the bytes after its header): checks
// what decode_frame_v2 checks short of decoding, skips the payloads, fills `info`'s
// segments and sets `chunk_crc` to the stored CRC-32.
[[nodiscard]] Status list_frame_v2(ByteSource& body, const FrameHeaderInfo& header, std::uint64_t number,
                                   FrameInfo& info, std::uint32_t& chunk_crc);

}  // namespace zarvin
