// A ".zrv" stream (or concatenated streams) decoded from input pushed in pieces and
// output pulled in pieces: the engine of the library's decompression context, with
// decompress_stream's checks and refusals.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "common/status.h"
#include "engine/stream_options.h"

namespace zarvin {

// Bytes gather into whole frames (each header says how long its frame is); several frames
// decode at once on the context's pool, each checked at the place its header claims, and
// leave in order, each once the stream's own place check agrees with that claim and its
// checksum matched: no byte of a frame is given out before. A version 2 frame's segments
// start decoding as their payloads arrive, once the frame has its place among those
// decoding. Memory: the frame being gathered, stream_chunks_in_flight(threads, longest
// chunk) frames decoding and two decoded chunks, within push_decompress_memory_bound
// whatever the stream's length or its headers' claims (a frame's buffer grows with what
// arrives up to 1 MiB, then takes the frame's length). The first fault sticks: push and
// end return it, pull gives out the frames before it and then returns it. One thread at
// a time.
// The most heap a PushDecompressor on `threads` threads holds: decompress_memory_bound,
// and the two decoded chunks waiting to be pulled and the frame being gathered.
[[nodiscard]] std::uint64_t push_decompress_memory_bound(unsigned threads) noexcept;

class PushDecompressor {
 public:
  // Reads options.threads and options.segment_progress (which counts as in
  // decompress_stream); the per-frame progress callback is not called.
  explicit PushDecompressor(const StreamDecompressOptions& options);
  ~PushDecompressor();
  PushDecompressor(const PushDecompressor&) = delete;
  PushDecompressor& operator=(const PushDecompressor&) = delete;

  // Takes up to in.size() bytes, adding how many to `taken`: fewer only while output waits
  // to be pulled. A whole frame starts decoding (on a worker when there are any).
  [[nodiscard]] Status push(std::span<const std::uint8_t> in, std::size_t& taken);
  // Copies up to out.size() bytes of checked output, adding how many to `written`. Before
  // end never waits; after end, when nothing is ready, waits for the oldest frame still
  // decoding, so that nothing written then means the output is all out. Returns the fault
  // once everything before it was given out.
  [[nodiscard]] Status pull(std::span<std::uint8_t> out, std::size_t& written);
  // Bytes of checked output ready to pull (moving the frames that finished on the pool);
  // after end waits as pull does, so 0 then means the output is all out.
  [[nodiscard]] std::size_t pending();
  // Whether the input so far ends exactly where a whole stream ends.
  [[nodiscard]] bool at_stream_end() const noexcept;
  // The input has ended: refuses a stream cut short ("truncated") or no stream at all, after
  // the frames in flight (a fault of theirs comes first). When the input ends where a
  // whole stream does, returns at once: the frames in flight leave through pull (their
  // faults too). The next push or end first waits for them, then reads a new stream.
  [[nodiscard]] Status end();
  // Drops what the input so far left (frames in flight or waiting to be pulled, a partial
  // frame, the fault) once the work in flight is done, and reads a new stream from the
  // next push. The threads, decoders and buffers stay for it.
  void reset() noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zarvin
