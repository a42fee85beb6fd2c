// zarvin_compressor: a stream compressed from input pushed in pieces. Input gathers into
// chunks of the options' chunk length; a full chunk becomes a frame once the next byte
// shows it is not the stream's last (or at flush and end, as the last). Frames are encoded
// in order on the context's pool and leave in order, so the bytes are compress_stream's.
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

// One chunk on its way to a frame.
struct EncodeJob {
  std::vector<std::uint8_t> chunk;
  FramePosition position{};
  bool last = false;
  std::vector<std::uint8_t> frame;
  Status status;
  PoolJob job;  // last: joined before the buffers it works on go
};

// Where a stream stands between frames.
enum class StreamState {
  kFresh,    // nothing pushed since the context began or the last end
  kOpen,     // input pushed that no last frame holds yet
  kFlushed,  // a flush ended the stream; nothing pushed since
};

}  // namespace
}  // namespace zarvin::api

struct zarvin_compressor {
  explicit zarvin_compressor(const zarvin::api::CheckedOptions& checked)
      : options(zarvin::api::stream_compress_options(checked)), requested_threads(checked.threads) {}

  zarvin::StreamCompressOptions options;
  unsigned requested_threads;
  std::optional<zarvin::ThreadPool> pool_storage;
  zarvin::ThreadPool* pool = nullptr;
  std::size_t window = 1;  // frames in flight or ready, at most (one more at flush and end)
  bool started = false;    // pool and window set, by the first frame

  std::vector<std::uint8_t> gathering;  // the chunk being filled
  std::vector<std::vector<std::uint8_t>> spare_chunks;
  std::vector<std::vector<std::uint8_t>> spare_frames;  // pulled frames' buffers, for the next ones
  zarvin::api::StreamState state = zarvin::api::StreamState::kFresh;
  zarvin::FramePosition next{};  // the position of the next frame of the stream

  std::deque<std::unique_ptr<zarvin::api::EncodeJob>> in_flight;  // oldest first
  std::deque<std::vector<std::uint8_t>> ready;                     // finished frames, in order
  std::size_t ready_taken = 0;  // bytes of ready.front() already pulled
  std::size_t pending = 0;      // bytes of ready not yet pulled
  zarvin::Status failure;

  ~zarvin_compressor() {
    in_flight.clear();  // joins every job before the pool stops
  }
};

namespace zarvin::api {
namespace {

using Compressor = zarvin_compressor;

// Sizes the pool from the first frame: a one-frame stream needs no more threads than its
// segments.
void start(Compressor& c, std::size_t first_chunk, bool last) {
  unsigned threads = c.requested_threads == ZARVIN_THREADS_ALL ? usable_cpu_count() : c.requested_threads;
  if (last) threads = std::min<unsigned>(threads, std::max<std::size_t>(1, segments_in_chunk(first_chunk)));
  if (threads > 1) c.pool = &c.pool_storage.emplace(threads);
  c.window = stream_chunks_in_flight(threads);
  c.started = true;
}

// Moves the finished jobs at the front to `ready`; with `wait`, waits for the oldest first.
Status collect(Compressor& c, bool wait) {
  while (!c.in_flight.empty()) {
    EncodeJob& job = *c.in_flight.front();
    if (wait) {
      job.job.wait();
      wait = false;
    } else if (!job.job.finished()) {
      break;
    }
    if (!job.status) return job.status;
    c.pending += job.frame.size();
    c.ready.push_back(std::move(job.frame));
    job.chunk.clear();
    c.spare_chunks.push_back(std::move(job.chunk));
    c.in_flight.pop_front();
  }
  return {};
}

Status collect_all(Compressor& c) {
  while (!c.in_flight.empty()) {
    if (Status s = collect(c, true); !s) return s;
  }
  return {};
}

// Room for one more frame: the window is not full of frames in flight and frames not pulled.
// Waits for the oldest frame when every slot is in flight.
Result<bool> room_for_frame(Compressor& c) {
  if (Status s = collect(c, false); !s) return s;
  if (c.in_flight.size() + c.ready.size() < c.window) return true;
  if (!c.ready.empty()) return false;
  if (Status s = collect(c, true); !s) return s;
  return c.in_flight.size() + c.ready.size() < c.window;
}

// Hands the gathered chunk to a job as the next frame of the stream.
Status submit(Compressor& c, bool last) {
  if (!c.started) start(c, c.gathering.size(), last);
  auto job = std::make_unique<EncodeJob>();
  job->chunk = std::move(c.gathering);
  c.gathering.clear();
  if (!c.spare_chunks.empty()) {
    c.gathering = std::move(c.spare_chunks.back());
    c.spare_chunks.pop_back();
  }
  if (!c.spare_frames.empty()) {
    job->frame = std::move(c.spare_frames.back());
    c.spare_frames.pop_back();
  }
  // Room for the whole frame up front: no copies while it grows.
  job->frame.reserve(static_cast<std::size_t>(frame_bound(job->chunk.size())));
  job->position = c.next;
  job->last = last;
  c.next = last ? FramePosition{} : next_position(c.next, job->chunk);

  EncodeJob* const j = job.get();
  c.in_flight.push_back(std::move(job));
  ThreadPool* const pool = c.pool;
  const StreamCompressOptions* const options = &c.options;
  j->job.start(
      [j, pool, options] {
        try {
          j->status = encode_frame(j->chunk, j->position, j->last, *options, j->frame, pool);
        } catch (const std::bad_alloc&) {
          j->status = Status(StatusCode::kOutOfMemory, "out of memory");
        }
      },
      pool);
  return {};
}

Status push(Compressor& c, std::span<const std::uint8_t> in, std::size_t& taken) {
  const std::size_t chunk = chunk_length(c.options);
  while (!in.empty()) {
    if (c.gathering.size() == chunk) {
      // More input: the full chunk is not the stream's last.
      Result<bool> room = room_for_frame(c);
      if (!room) return room.status();
      if (!*room) break;
      if (Status s = submit(c, false); !s) return s;
    }
    if (c.gathering.capacity() < chunk) c.gathering.reserve(chunk);
    const std::size_t n = std::min(in.size(), chunk - c.gathering.size());
    c.gathering.insert(c.gathering.end(), in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n));
    in = in.subspan(n);
    taken += n;
    c.state = StreamState::kOpen;
  }
  return {};
}

Status pull(Compressor& c, std::span<std::uint8_t> out, std::size_t& written) {
  if (Status s = collect(c, false); !s) return s;
  while (!out.empty() && !c.ready.empty()) {
    std::vector<std::uint8_t>& frame = c.ready.front();
    const std::size_t n = std::min(out.size(), frame.size() - c.ready_taken);
    if (n > 0) std::memcpy(out.data(), frame.data() + c.ready_taken, n);
    out = out.subspan(n);
    written += n;
    c.ready_taken += n;
    c.pending -= n;
    if (c.ready_taken == frame.size()) {
      frame.clear();
      c.spare_frames.push_back(std::move(frame));
      c.ready.pop_front();
      c.ready_taken = 0;
    }
  }
  return {};
}

// Ends the stream with the gathered chunk as its last frame, and waits for every frame.
Status finish_stream(Compressor& c) {
  if (Status s = submit(c, true); !s) return s;
  return collect_all(c);
}

Status flush(Compressor& c) {
  if (c.state == StreamState::kOpen) {
    if (Status s = finish_stream(c); !s) return s;
    c.state = StreamState::kFlushed;
  }
  return collect_all(c);
}

Status end(Compressor& c) {
  if (c.state != StreamState::kFlushed) {  // an empty stream is one empty frame
    if (Status s = finish_stream(c); !s) return s;
  }
  c.state = StreamState::kFresh;
  return collect_all(c);
}

// Runs `step` on a context that has not failed, and keeps its failure.
template <typename Step>
zarvin_code on_context(Compressor* c, zarvin_error* error, Step&& step) noexcept {
  if (c == nullptr) return report(error, null_argument("compressor"));
  if (!c->failure) return report(error, c->failure);
  return guarded(error, [&]() -> Status {
    Status s;
    try {
      s = step(*c);
    } catch (...) {
      c->failure = Status(StatusCode::kOutOfMemory, "out of memory");
      throw;
    }
    if (!s) c->failure = s;
    return s;
  });
}

}  // namespace
}  // namespace zarvin::api

using zarvin::api::guarded;

extern "C" zarvin_compressor* zarvin_compressor_create(const zarvin_options* options, zarvin_error* error) {
  zarvin_compressor* made = nullptr;
  guarded(error, [&]() -> zarvin::Status {
    zarvin::Result<zarvin::api::CheckedOptions> checked = zarvin::api::check_compress_options(options);
    if (!checked) return checked.status();
    made = new zarvin_compressor(*checked);
    return {};
  });
  return made;
}

extern "C" void zarvin_compressor_free(zarvin_compressor* compressor) { delete compressor; }

extern "C" zarvin_code zarvin_compressor_push(zarvin_compressor* compressor, const void* src, size_t src_size,
                                              size_t* taken, zarvin_error* error) {
  if (taken == nullptr) return zarvin::api::report(error, zarvin::api::null_argument("taken"));
  *taken = 0;
  if (src == nullptr && src_size > 0) return zarvin::api::report(error, zarvin::api::null_argument("src"));
  return zarvin::api::on_context(compressor, error, [&](zarvin_compressor& c) {
    return zarvin::api::push(c, {static_cast<const std::uint8_t*>(src), src_size}, *taken);
  });
}

extern "C" zarvin_code zarvin_compressor_pull(zarvin_compressor* compressor, void* dst, size_t dst_capacity,
                                              size_t* written, zarvin_error* error) {
  if (written == nullptr) return zarvin::api::report(error, zarvin::api::null_argument("written"));
  *written = 0;
  if (dst == nullptr && dst_capacity > 0) return zarvin::api::report(error, zarvin::api::null_argument("dst"));
  return zarvin::api::on_context(compressor, error, [&](zarvin_compressor& c) {
    return zarvin::api::pull(c, {static_cast<std::uint8_t*>(dst), dst_capacity}, *written);
  });
}

extern "C" size_t zarvin_compressor_pending(const zarvin_compressor* compressor) {
  if (compressor == nullptr || !compressor->failure) return 0;
  // Frames finished on the pool count as ready: moving them is no change a caller sees.
  zarvin_compressor& c = const_cast<zarvin_compressor&>(*compressor);
  if (zarvin::Status s = zarvin::api::collect(c, false); !s) c.failure = s;
  return c.failure ? c.pending : 0;
}

extern "C" zarvin_code zarvin_compressor_flush(zarvin_compressor* compressor, zarvin_error* error) {
  return zarvin::api::on_context(compressor, error, [](zarvin_compressor& c) { return zarvin::api::flush(c); });
}

extern "C" zarvin_code zarvin_compressor_end(zarvin_compressor* compressor, zarvin_error* error) {
  return zarvin::api::on_context(compressor, error, [](zarvin_compressor& c) { return zarvin::api::end(c); });
}
