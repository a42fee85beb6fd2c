// A stream compressed from input pushed in pieces and output pulled in pieces: the engine
// of the library's compression context. It writes exactly compress_stream's bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "common/status.h"
#include "engine/stream_options.h"

namespace zarvin {

// Input gathers into chunks of the options' chunk length; a full chunk is coded (on the
// context's pool, several at once) once the next byte shows it is not the stream's last,
// or at flush and end as the last. Each frame is placed when it leaves, in order, so the
// bytes never depend on the thread count. Memory: the chunk being gathered and at most
// stream_chunks_in_flight(threads) chunks coding or waiting to be pulled, with their
// coded segments. One thread at a time.
class PushCompressor {
 public:
  // `options` must have passed check_compress_options; its segment_progress counts as in
  // compress_stream, its per-frame progress callback is not called.
  explicit PushCompressor(const StreamCompressOptions& options);
  ~PushCompressor();
  PushCompressor(const PushCompressor&) = delete;
  PushCompressor& operator=(const PushCompressor&) = delete;

  // Takes up to in.size() bytes and adds how many to `taken`: fewer only while output
  // waits to be pulled. May wait for the oldest chunk when every one in flight is busy.
  [[nodiscard]] Status push(std::span<const std::uint8_t> in, std::size_t& taken);
  // Copies up to out.size() bytes of finished frames, adding how many to `written`. Waits
  // only when nothing is ready and an end left frames coding (the oldest of them), so that
  // nothing written after end means the stream is all out.
  [[nodiscard]] Status pull(std::span<std::uint8_t> out, std::size_t& written);
  // Bytes of finished frames ready to pull (moving the frames that finished on the pool);
  // waits as pull does.
  [[nodiscard]] Result<std::size_t> pending();
  // Ends the stream at what was pushed when anything was since the last flush or end (the
  // next push starts a new stream), and waits for every frame.
  [[nodiscard]] Status flush();
  // Ends the stream (an empty stream is one empty frame) without waiting: the frames still
  // coding leave through pull. The next push starts a new stream.
  [[nodiscard]] Status end();
  // Drops what the input so far left (chunks gathered, coding or waiting to be pulled)
  // once the work in flight is done; the next push starts a new stream. The threads,
  // coders and buffers stay for it.
  void reset() noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zarvin
