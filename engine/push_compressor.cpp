// The push compressor: compress_stream's pipeline turned inside out. The caller's pieces
// are copied into reused chunk buffers, chunks are coded as tasks of the context's pool
// with one shelf of encoders for the whole stream, and a frame is placed (index, offset,
// CRC-32 before it) only when it leaves, so no pass over the input runs on the caller's
// thread but the copy, and frames are pulled straight from their coded segments.
#include "engine/push_compressor.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <optional>
#include <vector>

#include "common/thread_pool.h"
#include "engine/frame_codec.h"
#include "engine/internal/buffers.h"
#include "engine/internal/frame_encode.h"
#include "engine/internal/segment_workers.h"
#include "engine/internal/stream_pipeline.h"

namespace zarvin {
namespace {

// One chunk from its first byte to its frame's last byte pulled; reused for later chunks
// (its buffer, its coded segments and their payloads keep their room).
struct EncodeJob {
  ByteBuffer chunk;
  std::size_t length = 0;  // bytes of `chunk` gathered
  bool last = false;
  EncoderShelf* encoders = nullptr;
  SegmentCounter* progress = nullptr;
  CodedChunk coded;
  FrameEnvelope envelope;  // set when the frame leaves
  std::uint64_t frame_length = 0;
  Status status;
  ChunkTask task;  // last: waited for before the buffers it works on go
  ChunkTask warm;  // a fresh chunk's pages faulted in on the pool

  void run(ThreadPool* pool) noexcept {
    try {
      status = code_chunk(std::span<const std::uint8_t>(chunk.data(), length), last, *encoders, pool, coded, progress);
    } catch (const std::bad_alloc&) {
      status = Status(StatusCode::kOutOfMemory, "out of memory");
    }
  }

  // Copies the frame's bytes from `at` on into `out`, as many as fit; returns how many.
  std::size_t copy_frame(std::uint64_t at, std::span<std::uint8_t> out) const noexcept {
    std::size_t copied = 0;
    const auto piece = [&](std::span<const std::uint8_t> bytes) {
      if (at >= bytes.size()) {
        at -= bytes.size();
        return;
      }
      const std::size_t n = std::min<std::size_t>(bytes.size() - at, out.size() - copied);
      if (n > 0) std::memcpy(out.data() + copied, bytes.data() + at, n);
      copied += n;
      at = 0;
    };
    piece(envelope.head);
    for (std::size_t i = 0; i < coded.segments && copied < out.size(); ++i) piece(coded.parts[i].payload);
    if (copied < out.size()) piece(envelope.tail);
    return copied;
  }
};

enum class StreamState {
  kFresh,    // nothing pushed since the context began or the last end
  kOpen,     // input pushed that no last frame holds yet
  kFlushed,  // a flush ended the stream; nothing pushed since
};

}  // namespace

struct PushCompressor::State {
  explicit State(const StreamCompressOptions& o)
      : options(o),
        chunk_bytes(chunk_length(o)),
        encoders([codec = codec_options_of(o)] { return std::make_unique<codec::SegmentEncoder>(*codec); }) {}

  StreamCompressOptions options;
  std::size_t chunk_bytes;
  EncoderShelf encoders;
  std::optional<ThreadPool> pool_storage;
  ThreadPool* pool = nullptr;
  unsigned threads = 0;   // the pool's, once started (0: not yet)
  std::size_t window = 1;  // frames coding or waiting to be pulled, at most (one more at flush and end)

  StreamState stream = StreamState::kFresh;
  FramePosition next{};  // where the next frame to leave sits
  std::unique_ptr<EncodeJob> gathering;
  std::vector<std::unique_ptr<EncodeJob>> spare;
  // After the pool: joined before it stops.
  std::deque<std::unique_ptr<EncodeJob>> in_flight;  // oldest first
  std::deque<std::unique_ptr<EncodeJob>> ready;      // placed frames, in order
  std::uint64_t ready_taken = 0;                     // bytes of ready.front() pulled
  std::size_t pending = 0;
  // The oldest frames in flight that an end left coding: pull waits for them.
  std::size_t owed = 0;

  // The job that gathers the next chunk, with room for a whole chunk. A fresh buffer's
  // pages past the caller's first piece are faulted in on the pool while the caller copies
  // into its front, so the copy does not wait for the kernel to zero them.
  void start_gathering(std::size_t first_piece) {
    gathering = take_job();
    ByteBuffer& chunk = gathering->chunk;
    const bool fresh = chunk.capacity() < chunk_bytes;
    chunk.ensure(chunk_bytes);
    if (fresh && pool != nullptr && first_piece < chunk_bytes) {
      std::uint8_t* const rest = chunk.data() + first_piece;
      const std::size_t n = chunk_bytes - first_piece;
      gathering->warm.start([rest, n] { populate_pages(rest, n); }, pool);
    }
  }

  std::unique_ptr<EncodeJob> take_job() {
    if (spare.empty()) return std::make_unique<EncodeJob>();
    std::unique_ptr<EncodeJob> job = std::move(spare.back());
    spare.pop_back();
    job->length = 0;
    return job;
  }

  // Moves the finished jobs at the front to `ready`, placing each frame; with `wait`,
  // waits for the oldest first.
  Status collect(bool wait) {
    while (!in_flight.empty()) {
      EncodeJob& job = *in_flight.front();
      if (wait) {
        job.task.wait();
        wait = false;
      } else if (!job.task.finished()) {
        break;
      }
      if (!job.status) return job.status;
      place_frame(job.coded, next, job.envelope);
      job.frame_length = job.coded.frame_length();
      next = job.last ? FramePosition{} : next_position(next, job.coded.chunk_length, job.coded.chunk_crc);
      pending += static_cast<std::size_t>(job.frame_length);
      ready.push_back(std::move(in_flight.front()));
      in_flight.pop_front();
      if (owed > 0) --owed;
    }
    return {};
  }

  // When nothing is ready but frames an end left coding are, waits for the oldest, so
  // that after end "nothing ready" means the stream is all out.
  Status await_owed() {
    while (ready.empty() && owed > 0) {
      if (Status s = collect(true); !s) return s;
    }
    return {};
  }

  Status collect_all() {
    while (!in_flight.empty()) {
      if (Status s = collect(true); !s) return s;
    }
    return {};
  }

  // The pool for `wanted` threads, once nothing is in flight. A pool that cannot start its
  // threads leaves the work on the calling thread, with the same bytes.
  void use_threads(unsigned wanted) {
    pool = nullptr;
    threads = wanted;
    const StreamPool started = start_stream_pool(pool_storage, wanted, chunk_bytes);
    pool = started.pool;
    window = started.window;
  }

  // Room for one more frame: fewer than `window` coding and waiting. Waits for the oldest
  // frame when every slot is in flight; false when output must be pulled first.
  Result<bool> room_for_frame() {
    if (Status s = collect(false); !s) return s;
    if (in_flight.size() + ready.size() < window) return true;
    if (!ready.empty()) return false;
    if (Status s = collect(true); !s) return s;
    return in_flight.size() + ready.size() < window;
  }

  // A job done with, its buffers kept for a later chunk.
  void keep(std::unique_ptr<EncodeJob> job) noexcept {
    job->task.wait();
    job->warm.wait();
    try {
      spare.push_back(std::move(job));
    } catch (const std::bad_alloc&) {
      // Not kept: its buffers go with it.
    }
  }

  // Back to a stream's start with nothing held but buffers.
  void reset() noexcept {
    while (!in_flight.empty()) {
      keep(std::move(in_flight.front()));
      in_flight.pop_front();
    }
    while (!ready.empty()) {
      keep(std::move(ready.front()));
      ready.pop_front();
    }
    if (gathering) keep(std::move(gathering));
    stream = StreamState::kFresh;
    next = {};
    ready_taken = 0;
    pending = 0;
    owed = 0;
  }

  // Starts coding the gathered chunk (none: an empty one) as the stream's next frame.
  Status submit(bool last) {
    if (!gathering) gathering = take_job();
    // The first frame sizes the pool (a one-frame stream needs no more threads than its
    // segments); a longer stream later widens it.
    const unsigned wanted = threads_for_first_frame(options.threads, gathering->length, last);
    if (threads == 0 || wanted > threads) {
      if (Status s = collect_all(); !s) return s;
      use_threads(wanted);
    }
    std::unique_ptr<EncodeJob> job = std::move(gathering);
    job->last = last;
    job->encoders = &encoders;
    job->progress = options.segment_progress;
    job->status = {};
    EncodeJob* const j = job.get();
    in_flight.push_back(std::move(job));
    ThreadPool* const workers = pool;
    j->task.start([j, workers] { j->run(workers); }, workers);
    return {};
  }
};

PushCompressor::PushCompressor(const StreamCompressOptions& options) : state_(std::make_unique<State>(options)) {}

PushCompressor::~PushCompressor() = default;

Status PushCompressor::push(std::span<const std::uint8_t> in, std::size_t& taken) {
  State& s = *state_;
  while (!in.empty()) {
    if (s.gathering && s.gathering->length == s.chunk_bytes) {
      // More input: the full chunk is not the stream's last.
      Result<bool> room = s.room_for_frame();
      if (!room) return room.status();
      if (!*room) break;
      if (Status st = s.submit(false); !st) return st;
    }
    if (!s.gathering) s.start_gathering(in.size());
    EncodeJob& job = *s.gathering;
    const std::size_t n = std::min(in.size(), s.chunk_bytes - job.length);
    std::memcpy(job.chunk.data() + job.length, in.data(), n);
    job.length += n;
    in = in.subspan(n);
    taken += n;
    s.stream = StreamState::kOpen;
  }
  return {};
}

Status PushCompressor::pull(std::span<std::uint8_t> out, std::size_t& written) {
  State& s = *state_;
  if (Status st = s.collect(false); !st) return st;
  if (!out.empty()) {
    if (Status st = s.await_owed(); !st) return st;
  }
  while (!out.empty() && !s.ready.empty()) {
    EncodeJob& job = *s.ready.front();
    const std::size_t n = job.copy_frame(s.ready_taken, out);
    out = out.subspan(n);
    written += n;
    s.ready_taken += n;
    s.pending -= n;
    if (s.ready_taken == job.frame_length) {
      s.spare.push_back(std::move(s.ready.front()));
      s.ready.pop_front();
      s.ready_taken = 0;
    }
  }
  return {};
}

Result<std::size_t> PushCompressor::pending() {
  State& s = *state_;
  if (Status st = s.collect(false); !st) return st;
  if (Status st = s.await_owed(); !st) return st;
  return s.pending;
}

void PushCompressor::reset() noexcept { state_->reset(); }

Status PushCompressor::flush() {
  State& s = *state_;
  if (s.stream == StreamState::kOpen) {
    if (Status st = s.submit(true); !st) return st;
    s.stream = StreamState::kFlushed;
  }
  return s.collect_all();
}

Status PushCompressor::end() {
  State& s = *state_;
  if (s.stream != StreamState::kFlushed) {  // an empty stream is one empty frame
    if (Status st = s.submit(true); !st) return st;
  }
  s.stream = StreamState::kFresh;
  // The frames still coding leave through pull, each as it is done, while the caller
  // copies out those before them.
  s.owed = s.in_flight.size();
  return s.collect(false);
}

}  // namespace zarvin
