// zarvin_decompressor: a stream decoded from input pushed in pieces. Bytes gather into
// whole frames (the header says how long each is); several frames decode at once on the
// context's pool, each checked by decode_frame at the place its header claims, and leave
// in order, each once the stream's own place check agrees with that claim. A frame's
// chunk becomes output only once its checksum matched.
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include <zarvin/zarvin.h>

#include "api/internal/c_bridge.h"
#include "api/internal/options.h"
#include "api/internal/pool_job.h"
#include "common/thread_pool.h"
#include "engine/frame_codec.h"
#include "engine/frame_format.h"
#include "engine/stream.h"

namespace zarvin::api {
namespace {

// A frame being decoded, checked at the place it claims by a checker of its own.
struct DecodeJob {
  FrameHeaderInfo header;
  StreamChecker checker;
  std::vector<std::uint8_t> frame;
  std::vector<std::uint8_t> chunk;
  Status status;
  PoolJob job;  // last: joined before the buffers it works on go
};

// Chunks decoded and not yet pulled, at most: with the frame gathering and the window of
// frames decoding, what a context holds depends on its threads, never on the stream.
constexpr std::size_t kReadyChunks = 2;
// A frame's buffer grows with what arrives up to this, then takes the frame's whole
// length, so a forged length followed by a few bytes costs only those.
constexpr std::size_t kFirstGrowth = 1024 * 1024;

}  // namespace
}  // namespace zarvin::api

struct zarvin_decompressor {
  explicit zarvin_decompressor(unsigned threads) : requested_threads(threads) {}

  unsigned requested_threads;
  std::optional<zarvin::ThreadPool> pool_storage;
  zarvin::ThreadPool* pool = nullptr;
  bool started = false;

  std::size_t window = 1;         // frames decoding at once, at most

  zarvin::StreamChecker checker;  // the stream's place after the frames that left
  std::uint64_t frames_read = 0;  // frames whose bytes came in, over the whole input
  bool last_read = false;         // the last frame whose bytes came in ended a stream

  std::vector<std::uint8_t> frame;  // the frame being gathered, header first
  std::size_t frame_length = 0;     // its length once its header was read, else 0
  zarvin::FrameHeaderInfo header;   // its header, once read

  std::deque<std::unique_ptr<zarvin::api::DecodeJob>> in_flight;  // oldest first
  std::deque<std::vector<std::uint8_t>> ready;  // checked chunks, in order
  std::size_t ready_taken = 0;                  // bytes of ready.front() already pulled
  std::size_t pending = 0;
  std::vector<std::vector<std::uint8_t>> spare_frames;
  std::vector<std::vector<std::uint8_t>> spare_chunks;
  zarvin::Status failure;  // the first fault; pull gives out what came before it

  ~zarvin_decompressor() { in_flight.clear(); }  // joined before the pool stops
};

namespace zarvin::api {
namespace {

using Decompressor = zarvin_decompressor;

std::vector<std::uint8_t> take_spare(std::vector<std::vector<std::uint8_t>>& spares) {
  if (spares.empty()) return {};
  std::vector<std::uint8_t> v = std::move(spares.back());
  spares.pop_back();
  v.clear();
  return v;
}

// Sizes the pool from the first frame: a one-frame stream needs no more threads than its
// segments.
void start(Decompressor& d, const FrameHeaderInfo& first) {
  unsigned threads = d.requested_threads == ZARVIN_THREADS_ALL ? usable_cpu_count() : d.requested_threads;
  if (first.last) threads = std::min<unsigned>(threads, std::max<std::size_t>(1, segments_in_chunk(first.chunk_length)));
  if (threads > 1) d.pool = &d.pool_storage.emplace(threads);
  d.window = stream_chunks_in_flight(threads);
  d.started = true;
}

// Moves the finished jobs at the front to `ready`, in order (with `wait`, waits for the
// oldest first). A frame leaves once the stream's place check agrees with the place it
// claimed, and its checksum matched; the first fault becomes the context's, and the
// frames after it are dropped.
void collect(Decompressor& d, bool wait) {
  while (!d.in_flight.empty()) {
    DecodeJob& job = *d.in_flight.front();
    if (wait) {
      job.job.wait();
      wait = false;
    } else if (!job.job.finished()) {
      return;
    }
    if (d.failure) {
      if (Status place = d.checker.check_place(job.header); !place) {
        d.failure = std::move(place);
      } else if (!job.status) {
        d.failure = job.status;
      } else {
        d.checker = job.checker;
        d.pending += job.chunk.size();
        d.ready.push_back(std::move(job.chunk));
      }
    }
    d.spare_frames.push_back(std::move(job.frame));
    d.in_flight.pop_front();
  }
}

void collect_all(Decompressor& d) {
  while (!d.in_flight.empty()) collect(d, true);
}

// A fault of the input itself: it comes after the frames before it, so the frames still
// decoding finish first (and a fault of theirs, if there is one, is the stream's first).
Status refuse(Decompressor& d, Status refusal) {
  collect_all(d);
  if (d.failure) d.failure = std::move(refusal);
  return d.failure;
}

// Starts decoding the gathered frame, once there is room: fewer than `window` decoding and
// fewer than kReadyChunks waiting (`force`: whatever waits, at the input's end). False
// when output must be pulled first, or the stream failed.
bool submit(Decompressor& d, bool force) {
  collect(d, false);
  for (;;) {
    if (!d.failure) return false;
    const bool full = d.in_flight.size() >= d.window;
    if (!full && (force || d.ready.size() < kReadyChunks)) break;
    if (!force && !d.ready.empty()) return false;
    collect(d, true);
  }
  auto job = std::make_unique<DecodeJob>();
  job->header = d.header;
  job->checker = StreamChecker::resume_at(d.header.position, d.frames_read - 1);
  job->frame = std::move(d.frame);
  job->chunk = take_spare(d.spare_chunks);
  d.frame = take_spare(d.spare_frames);
  d.frame_length = 0;
  DecodeJob* const j = job.get();
  ThreadPool* const pool = d.pool;
  d.in_flight.push_back(std::move(job));
  j->job.start(
      [j, pool] {
        try {
          j->status = decode_frame(j->frame, j->checker, j->chunk, pool);
        } catch (const std::bad_alloc&) {
          j->status = Status(StatusCode::kOutOfMemory, "out of memory");
        }
      },
      pool);
  return true;
}

// Appends up to `want` bytes of `in` to the frame being gathered.
void gather(Decompressor& d, std::span<const std::uint8_t>& in, std::size_t want, std::size_t& taken) {
  const std::size_t n = std::min(in.size(), want);
  d.frame.insert(d.frame.end(), in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n));
  in = in.subspan(n);
  taken += n;
}

Status push(Decompressor& d, std::span<const std::uint8_t> in, std::size_t& taken) {
  while (true) {
    if (d.frame_length == 0) {  // the header
      if (d.frame.size() < kFramePeekLength) gather(d, in, kFramePeekLength - d.frame.size(), taken);
      if (d.frame.size() < kFramePeekLength) return {};
      Result<FrameHeaderInfo> header = peek_frame(d.frame, d.frames_read + 1);
      if (!header) return refuse(d, header.status());
      if (!d.started) start(d, *header);
      d.frame_length = header->frame_length;
      d.header = *header;
      if (d.frame.capacity() < d.frame_length) d.frame.reserve(std::min(d.frame_length, kFirstGrowth));
      d.frames_read += 1;
      d.last_read = header->last;
    }
    if (d.frame.size() < d.frame_length) {
      if (d.frame.size() >= kFirstGrowth && d.frame.capacity() < d.frame_length) d.frame.reserve(d.frame_length);
      gather(d, in, std::min(d.frame_length, std::max(kFirstGrowth, d.frame.capacity())) - d.frame.size(), taken);
      if (d.frame.size() < d.frame_length) {
        if (in.empty()) return {};
        continue;
      }
    }
    if (!submit(d, false)) return d.failure;  // output waits to be pulled (or the stream failed)
    if (in.empty()) return {};
  }
}

Status pull(Decompressor& d, std::span<std::uint8_t> out, std::size_t& written) {
  collect(d, false);
  while (!out.empty() && !d.ready.empty()) {
    std::vector<std::uint8_t>& chunk = d.ready.front();
    const std::size_t n = std::min(out.size(), chunk.size() - d.ready_taken);
    if (n > 0) std::memcpy(out.data(), chunk.data() + d.ready_taken, n);
    out = out.subspan(n);
    written += n;
    d.ready_taken += n;
    d.pending -= n;
    if (d.ready_taken == chunk.size()) {
      d.spare_chunks.push_back(std::move(d.ready.front()));
      d.ready.pop_front();
      d.ready_taken = 0;
    }
  }
  // The fault, once everything before it is out.
  if (written == 0 && d.ready.empty() && !d.failure) return d.failure;
  return {};
}

Status end(Decompressor& d) {
  if (!d.failure) return d.failure;
  if (d.frame_length == 0 && !d.frame.empty()) {  // the input ends inside a header
    Result<FrameHeaderInfo> header = peek_frame(d.frame, d.frames_read + 1);
    return refuse(d, header ? Status(StatusCode::kTruncated, "truncated") : header.status());
  }
  if (d.frame_length > 0) {
    if (d.frame.size() < d.frame_length) return refuse(d, Status(StatusCode::kTruncated, "truncated"));
    submit(d, true);  // a whole frame that waited for room
  }
  collect_all(d);
  if (!d.failure) return d.failure;
  if (Status s = d.checker.finish(); !s) return refuse(d, s);
  // A new stream may follow.
  d.checker = StreamChecker{};
  d.frames_read = 0;
  d.last_read = false;
  return {};
}

template <typename Step>
zarvin_code on_context(Decompressor* d, zarvin_error* error, Step&& step) noexcept {
  if (d == nullptr) return report(error, null_argument("decompressor"));
  return guarded(error, [&]() -> Status {
    try {
      return step(*d);
    } catch (...) {
      if (d->failure) d->failure = Status(StatusCode::kOutOfMemory, "out of memory");
      throw;
    }
  });
}

}  // namespace
}  // namespace zarvin::api

using zarvin::api::guarded;

extern "C" zarvin_decompressor* zarvin_decompressor_create(const zarvin_options* options, zarvin_error* error) {
  zarvin_decompressor* made = nullptr;
  guarded(error, [&]() -> zarvin::Status {
    zarvin::Result<zarvin::api::CheckedOptions> checked = zarvin::api::check_decompress_options(options);
    if (!checked) return checked.status();
    made = new zarvin_decompressor(checked->threads);
    return {};
  });
  return made;
}

extern "C" void zarvin_decompressor_free(zarvin_decompressor* decompressor) { delete decompressor; }

extern "C" zarvin_code zarvin_decompressor_push(zarvin_decompressor* decompressor, const void* src, size_t src_size,
                                                size_t* taken, zarvin_error* error) {
  if (taken == nullptr) return zarvin::api::report(error, zarvin::api::null_argument("taken"));
  *taken = 0;
  if (src == nullptr && src_size > 0) return zarvin::api::report(error, zarvin::api::null_argument("src"));
  return zarvin::api::on_context(decompressor, error, [&](zarvin_decompressor& d) -> zarvin::Status {
    if (!d.failure) return d.failure;
    return zarvin::api::push(d, {static_cast<const std::uint8_t*>(src), src_size}, *taken);
  });
}

extern "C" zarvin_code zarvin_decompressor_pull(zarvin_decompressor* decompressor, void* dst, size_t dst_capacity,
                                                size_t* written, zarvin_error* error) {
  if (written == nullptr) return zarvin::api::report(error, zarvin::api::null_argument("written"));
  *written = 0;
  if (dst == nullptr && dst_capacity > 0) return zarvin::api::report(error, zarvin::api::null_argument("dst"));
  return zarvin::api::on_context(decompressor, error, [&](zarvin_decompressor& d) {
    return zarvin::api::pull(d, {static_cast<std::uint8_t*>(dst), dst_capacity}, *written);
  });
}

extern "C" size_t zarvin_decompressor_pending(const zarvin_decompressor* decompressor) {
  if (decompressor == nullptr) return 0;
  // Frames finished on the pool count as ready: moving them is no change a caller sees.
  zarvin::api::collect(const_cast<zarvin_decompressor&>(*decompressor), false);
  return decompressor->pending;
}

extern "C" int zarvin_decompressor_at_stream_end(const zarvin_decompressor* decompressor) {
  return decompressor != nullptr && decompressor->failure && decompressor->frame.empty() &&
                 decompressor->frame_length == 0 && decompressor->last_read
             ? 1
             : 0;
}

extern "C" zarvin_code zarvin_decompressor_end(zarvin_decompressor* decompressor, zarvin_error* error) {
  return zarvin::api::on_context(decompressor, error, [](zarvin_decompressor& d) { return zarvin::api::end(d); });
}
