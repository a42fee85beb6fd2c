// The push decompressor: decompress_stream's pipeline fed by the caller. Frames gather in
// reused buffers (no zero fill, huge pages where the system gives them); a frame's segments
// start decoding on the context's pool as their payloads arrive (one shelf of decoders for
// the whole input), and the frame is handed out from the decoded chunk itself once whole
// and checked.
#include "engine/push_decompressor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <new>
#include <optional>
#include <vector>

#include "common/thread_pool.h"
#include "engine/frame_codec.h"
#include "engine/internal/buffers.h"
#include "engine/internal/frame_decode.h"
#include "engine/internal/frame_decode_job.h"
#include "engine/internal/frame_reader.h"
#include "engine/internal/segment_workers.h"
#include "engine/internal/stream_pipeline.h"
#include "engine/stream.h"

namespace zarvin {
namespace {

// Decoded chunks not yet pulled, at most: with the frame gathering and the frames
// decoding, what a context holds depends on its threads, never on the stream.
constexpr std::size_t kReadyChunks = 2;
// A fresh frame buffer grows with what arrives up to this, then takes the frame's whole
// length, so a forged length followed by a few bytes costs only those.
constexpr std::size_t kFirstGrowth = 1024 * 1024;
// A frame that found no room to decode early asks again after this many more bytes.
constexpr std::size_t kRoomRetry = 256 * 1024;

// One frame from its first byte to its chunk's last byte pulled; the job and its chunk
// buffer are reused for later frames, its frame buffer goes back once decoded.
struct DecodeJob : FrameDecodeJob {
  std::size_t have = 0;  // bytes of the frame gathered
  ChunkTask warm;        // a fresh frame buffer's pages faulted in on the pool
  // A version 2 frame's segments start as their payloads arrive, once the frame has a
  // place in the window (`early`: counted as decoding while it still gathers).
  ArrivingFrameV2 arriving;
  bool arrives = false;
  bool early = false;
  std::size_t retry_at = 0;  // bytes gathered before room is asked again
  std::atomic<std::uint64_t>* finished = nullptr;  // counts the job's run once it is done

  // The frame's work may still run on the pool (its task, or its early segments).
  ~DecodeJob() { task.wait(); }

  [[nodiscard]] std::span<std::uint8_t> chunk_room() noexcept { return {chunk.data(), header.chunk_length}; }

  // Decodes the rest of the frame and checks it (on `pool`'s workers, or this thread
  // when null); the result is in `status`.
  void run(ThreadPool* pool) noexcept {
    if (!arrives) {
      FrameDecodeJob::run(pool);
    } else {
      try {
        chunk.ensure(header.chunk_length);
        status = arriving.finish(frame_bytes(), chunk_room());
      } catch (const std::bad_alloc&) {
        arriving.abandon();
        status = Status(StatusCode::kOutOfMemory, "out of memory");
      }
    }
    finished->fetch_add(1, std::memory_order_release);
  }

  // Room for at least `n` bytes of the frame, keeping those gathered.
  void grow_frame(std::size_t n) {
    if (frame.capacity() >= n) return;
    ByteBuffer larger;
    larger.ensure(n);
    if (have > 0) std::memcpy(larger.data(), frame.data(), have);
    frame = std::move(larger);
  }
};

// The index of the spare in `spares` that best holds `need` bytes (the one of least room
// that holds them, else the roomiest), by `room` of each: frames and chunks vary in length,
// and one taken too small is let go for a fresh one, whose pages the kernel must zero.
template <typename Spare, typename Room>
std::size_t best_fit(const std::vector<Spare>& spares, std::size_t need, Room room) noexcept {
  std::size_t best = 0;
  for (std::size_t i = 1; i < spares.size(); ++i) {
    const std::size_t have = room(spares[i]), kept = room(spares[best]);
    if (kept >= need ? have >= need && have < kept : have > kept) best = i;
  }
  return best;
}

// Takes the spare best_fit chooses out of `spares` (not empty).
template <typename Spare, typename Room>
Spare take_best_fit(std::vector<Spare>& spares, std::size_t need, Room room) {
  const std::size_t i = best_fit(spares, need, room);
  Spare taken = std::move(spares[i]);
  spares[i] = std::move(spares.back());
  spares.pop_back();
  return taken;
}

}  // namespace

struct PushDecompressor::State {
  explicit State(const StreamDecompressOptions& options)
      : requested_threads(options.threads), progress(options.segment_progress) {}

  unsigned requested_threads;
  SegmentCounter* progress;
  DecoderShelf decoders{[] { return std::make_unique<codec::SegmentDecoder>(); }};
  std::optional<ThreadPool> pool_storage;
  ThreadPool* pool = nullptr;
  unsigned threads = 0;    // the pool's, once started (0: not yet)
  std::size_t window = 1;  // frames decoding at once, at most
  std::size_t longest = 0;  // the longest chunk seen, which sizes the window

  StreamChecker checker;          // the stream's place after the frames that left
  std::uint64_t frames_read = 0;  // frames whose header came in, over the whole input
  bool last_read = false;         // the last frame whose header came in ends a stream

  std::array<std::uint8_t, kFramePeekLength> head{};  // the next header, until it is whole
  std::size_t head_have = 0;
  std::unique_ptr<DecodeJob> gathering;  // the frame whose header was read, if any

  std::vector<std::unique_ptr<DecodeJob>> spare_jobs;
  std::vector<ByteBuffer> spare_frames;
  // Jobs whose run is done, and jobs that left in_flight: while the two agree, no job in
  // flight can be collected, and a poll (a small pull before end) takes no lock.
  std::atomic<std::uint64_t> finished{0};
  std::uint64_t left = 0;
  // After the pool: joined before it stops.
  std::deque<std::unique_ptr<DecodeJob>> in_flight;  // oldest first
  std::deque<std::unique_ptr<DecodeJob>> ready;      // checked chunks, in order
  std::size_t ready_taken = 0;                       // bytes of ready.front() pulled
  std::size_t pending = 0;
  Status failure;  // the first fault; pull gives out what came before it
  // The input ended at a stream's end while frames still decoded: pull waits for them in
  // order, and the next push or end finishes them before it reads anything new.
  bool ended = false;

  // Moves the finished jobs at the front to `ready`, in order (with `wait`, waits for the
  // oldest first). A frame leaves once the stream's place check agrees with the place it
  // claimed and its checksum matched; the first fault becomes the context's, and the
  // frames after it are dropped.
  void collect(bool wait) {
    while (!in_flight.empty()) {
      DecodeJob& job = *in_flight.front();
      if (wait) {
        job.task.wait();
        wait = false;
      } else if (finished.load(std::memory_order_acquire) == left || !job.task.finished()) {
        return;
      }
      std::unique_ptr<DecodeJob> done = std::move(in_flight.front());
      in_flight.pop_front();
      ++left;
      bool kept = false;
      if (failure) {
        if (Status place = checker.check_place(job.header); !place) {
          failure = std::move(place);
        } else if (!job.status) {
          failure = job.status;
        } else {
          checker.advance(job.header, stored_chunk_crc({job.frame.data(), job.header.frame_length}, job.header));
          pending += job.header.chunk_length;
          kept = true;
        }
      }
      // The frame's buffer serves the next frame gathered; the chunk's waits with its job.
      job.warm.wait();
      spare_frames.push_back(std::move(job.frame));
      job.frame = ByteBuffer();
      if (kept) {
        ready.push_back(std::move(done));
      } else {
        spare_jobs.push_back(std::move(done));
      }
    }
  }

  void collect_all() {
    while (!in_flight.empty()) collect(true);
  }

  // When nothing is ready but frames the input's end left decoding are, waits for the
  // oldest, so that after end "nothing ready" means the output is all out.
  void await_ended() {
    while (ended && ready.empty() && !in_flight.empty() && failure) collect(true);
  }

  // After an end that left frames decoding: they finish (their output waits to be
  // pulled), and the context starts over at a stream's start. Their place and checksum
  // are checked as they leave; a whole stream's end needs no more (its last frame closes
  // the stream in the checker).
  void close_ended() {
    if (!ended) return;
    collect_all();
    ended = false;
    checker = StreamChecker{};
    frames_read = 0;
  }

  // A job done with, its buffers kept for a later frame.
  void keep(std::unique_ptr<DecodeJob> job) noexcept {
    job->task.wait();
    job->arriving.abandon();
    job->warm.wait();
    try {
      spare_jobs.push_back(std::move(job));
    } catch (const std::bad_alloc&) {
      // Not kept: its buffers go with it.
    }
  }

  // Back to a stream's start with nothing held but buffers.
  void reset() noexcept {
    while (!in_flight.empty()) {
      keep(std::move(in_flight.front()));
      in_flight.pop_front();
      ++left;
    }
    while (!ready.empty()) {
      keep(std::move(ready.front()));
      ready.pop_front();
    }
    if (gathering) keep(std::move(gathering));
    head_have = 0;
    ready_taken = 0;
    pending = 0;
    failure = {};
    ended = false;
    checker = StreamChecker{};
    frames_read = 0;
    last_read = false;
  }

  // A fault of the input itself: it comes after the frames before it, so the frames still
  // decoding finish first (and a fault of theirs, if there is one, is the stream's first).
  Status refuse(Status refusal) {
    collect_all();
    if (failure) failure = std::move(refusal);
    return failure;
  }

  // The pool for `wanted` threads, once nothing is in flight, its window sized for the
  // longest chunk seen.
  void use_threads(unsigned wanted) {
    pool = nullptr;
    threads = wanted;
    const StreamPool started = start_stream_pool(pool_storage, wanted, longest);
    pool = started.pool;
    window = started.window;
  }

  // Frames of short chunks keep more in flight, so that every core has a segment; a
  // longer chunk narrows the window back within the same bytes (the frames in flight
  // beyond it finish before the next starts) and lets the short frames' buffers go.
  void fit(std::size_t chunk_length) {
    if (chunk_length <= longest) return;
    longest = chunk_length;
    if (pool == nullptr) return;  // one frame at a time already
    window = stream_chunks_in_flight(threads, longest);
    spare_jobs.clear();
    spare_frames.clear();
  }

  // A job for the frame with `header`, its first bytes those of `head`.
  void start_frame(const FrameHeaderInfo& header) {
    // The first frame sizes the pool (a one-frame stream needs no more threads than its
    // segments); a longer stream widens it, once the frames in flight are done.
    const unsigned wanted = threads_for_first_frame(requested_threads, header.chunk_length, header.last);
    if (threads == 0 || wanted > threads) {
      collect_all();
      longest = std::max<std::size_t>(longest, header.chunk_length);
      use_threads(wanted);
    }
    fit(header.chunk_length);
    if (spare_jobs.empty()) {
      gathering = std::make_unique<DecodeJob>();
    } else {
      gathering = take_best_fit(spare_jobs, header.chunk_length,
                                [](const std::unique_ptr<DecodeJob>& j) { return j->chunk.capacity(); });
    }
    DecodeJob& job = *gathering;
    job.header = header;
    job.number = frames_read;
    job.have = 0;
    job.arrives = header.version == kFrameVersion;
    job.early = false;
    job.retry_at = 0;
    if (job.arrives) job.arriving.begin(header, job.number, pool, decoders, progress);
    if (job.frame.capacity() == 0 && !spare_frames.empty()) {
      job.frame = take_best_fit(spare_frames, header.frame_length, [](const ByteBuffer& b) { return b.capacity(); });
    }
    job.grow_frame(std::min<std::size_t>(header.frame_length, kFirstGrowth));
    std::memcpy(job.frame.data(), head.data(), head_have);
    job.have = head_have;
    head_have = 0;
  }

  // The gathering frame's bytes so far reach a step of its decoding (its descriptors, a
  // run's payloads): it starts, once the frame has room as submit() would give it (its
  // buffer no longer moves: it has the frame's whole length). Without room it asks again
  // a little later, and decodes whole once submitted.
  void arrive(DecodeJob& job) {
    if (!job.early) {
      if (job.have < job.retry_at || job.frame.capacity() < job.header.frame_length) return;
      collect(false);
      if (!failure || in_flight.size() >= window || ready.size() >= kReadyChunks) {
        job.retry_at = job.have + kRoomRetry;
        return;
      }
      job.chunk.ensure(job.header.chunk_length);
      job.early = true;
    }
    job.arriving.arrived({job.frame.data(), job.have}, job.chunk_room());
  }

  // Starts decoding (the rest of) the gathered frame once there is room: fewer than
  // `window` decoding and fewer than kReadyChunks waiting (`force`: whatever waits, at
  // the input's end); a frame that decodes early has its room. False when output must be
  // pulled first, or the stream failed.
  bool submit(bool force) {
    collect(false);
    for (;;) {
      if (!failure) return false;
      if (gathering->early) break;
      const bool full = in_flight.size() >= window;
      if (!full && (force || ready.size() < kReadyChunks)) break;
      if (!force && !ready.empty()) return false;
      collect(true);
    }
    std::unique_ptr<DecodeJob> job = std::move(gathering);
    job->decoders = &decoders;
    job->progress = progress;
    job->finished = &finished;
    job->status = {};
    DecodeJob* const j = job.get();
    in_flight.push_back(std::move(job));
    ThreadPool* const workers = pool;
    j->task.start([j, workers] { j->run(workers); }, workers);
    return true;
  }
};

std::uint64_t push_decompress_memory_bound(unsigned threads) noexcept {
  return decompress_memory_bound(threads) + kReadyChunks * kChunkLength + kMaxFrameLength;
}

PushDecompressor::PushDecompressor(const StreamDecompressOptions& options)
    : state_(std::make_unique<State>(options)) {}

PushDecompressor::~PushDecompressor() = default;

Status PushDecompressor::push(std::span<const std::uint8_t> in, std::size_t& taken) {
  State& s = *state_;
  s.close_ended();
  if (!s.failure) return s.failure;
  while (true) {
    if (!s.gathering) {  // the header
      const std::size_t n = std::min(in.size(), kFramePeekLength - s.head_have);
      if (n > 0) std::memcpy(s.head.data() + s.head_have, in.data(), n);
      s.head_have += n;
      in = in.subspan(n);
      taken += n;
      if (s.head_have < kFramePeekLength) return {};
      Result<FrameHeaderInfo> header = peek_frame(s.head, s.frames_read + 1);
      if (!header) return s.refuse(header.status());
      s.frames_read += 1;
      s.last_read = header->last;
      s.start_frame(*header);
    }
    DecodeJob& job = *s.gathering;
    const std::size_t length = job.header.frame_length;
    if (job.have < length) {
      if (job.have >= kFirstGrowth && job.frame.capacity() < length) {
        job.grow_frame(length);
        // The pages past this piece are faulted in on the pool while the caller copies.
        const std::size_t ahead = job.have + std::min(in.size(), length - job.have);
        if (s.pool != nullptr && ahead < length) {
          std::uint8_t* const rest = job.frame.data() + ahead;
          const std::size_t n = length - ahead;
          job.warm.start([rest, n] { populate_pages(rest, n); }, s.pool);
        }
      }
      const std::size_t room = std::min(length, job.frame.capacity()) - job.have;
      const std::size_t n = std::min(in.size(), room);
      if (n > 0) std::memcpy(job.frame.data() + job.have, in.data(), n);
      job.have += n;
      in = in.subspan(n);
      taken += n;
      if (job.have < length) {
        if (job.arrives && job.have >= job.arriving.due()) s.arrive(job);
        if (in.empty()) return {};
        continue;
      }
    }
    if (!s.submit(false)) return s.failure;  // output waits to be pulled (or the stream failed)
    if (in.empty()) return {};
  }
}

Status PushDecompressor::pull(std::span<std::uint8_t> out, std::size_t& written) {
  State& s = *state_;
  // With output ready, its frames come first: the pool is asked only once they are out,
  // which spares small pulls a lock each.
  if (s.ready.empty()) s.collect(false);
  if (!out.empty()) s.await_ended();
  while (!out.empty() && !s.ready.empty()) {
    DecodeJob& job = *s.ready.front();
    const std::size_t n = std::min(out.size(), job.header.chunk_length - s.ready_taken);
    if (n > 0) std::memcpy(out.data(), job.chunk.data() + s.ready_taken, n);
    out = out.subspan(n);
    written += n;
    s.ready_taken += n;
    s.pending -= n;
    if (s.ready_taken == job.header.chunk_length) {
      s.spare_jobs.push_back(std::move(s.ready.front()));
      s.ready.pop_front();
      s.ready_taken = 0;
    }
  }
  // The fault, once everything before it is out.
  if (written == 0 && s.ready.empty() && !s.failure) return s.failure;
  return {};
}

std::size_t PushDecompressor::pending() {
  state_->collect(false);
  state_->await_ended();
  return state_->pending;
}

void PushDecompressor::reset() noexcept { state_->reset(); }

bool PushDecompressor::at_stream_end() const noexcept {
  const State& s = *state_;
  return s.failure && !s.gathering && s.head_have == 0 && s.last_read;
}

Status PushDecompressor::end() {
  State& s = *state_;
  s.close_ended();  // an end right after another: no stream since
  if (!s.failure) return s.failure;
  if (!s.gathering && s.head_have > 0) {  // the input ends inside a header
    Result<FrameHeaderInfo> header =
        peek_frame(std::span<const std::uint8_t>(s.head.data(), s.head_have), s.frames_read + 1);
    return s.refuse(header ? Status(StatusCode::kTruncated, "truncated") : header.status());
  }
  if (s.gathering) {
    if (s.gathering->have < s.gathering->header.frame_length) return s.refuse(Status(StatusCode::kTruncated, "truncated"));
    s.submit(true);  // a whole frame that waited for room
  }
  if (!s.failure) return s.failure;
  if (s.last_read) {
    // The input ends where a whole stream ends: the frames still decoding leave through
    // pull, each once checked, while the caller copies out those before them.
    s.ended = true;
    s.last_read = false;
    return {};
  }
  s.collect_all();
  if (!s.failure) return s.failure;
  if (Status st = s.checker.finish(); !st) return s.refuse(st);
  // A new stream may follow.
  s.checker = StreamChecker{};
  s.frames_read = 0;
  return {};
}

}  // namespace zarvin
