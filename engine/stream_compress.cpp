// compress_stream: the caller reads chunks and writes frames in order while up to
// stream_chunks_in_flight() chunks are encoded on the pool, each by encode_frame.
#include <memory>
#include <new>
#include <system_error>

#include "engine/frame_codec.h"
#include "engine/internal/buffers.h"
#include "engine/internal/source_reads.h"
#include "engine/internal/stream_pipeline.h"
#include "engine/stream.h"

namespace zarvin {
namespace {

// One chunk on its way to a frame, in a buffer of chunk_length() bytes; both buffers are
// reused from chunk to chunk.
struct ChunkJob {
  ByteBuffer chunk;
  std::size_t input_length = 0;
  bool last = false;  // the stream's last chunk
  FramePosition position;
  const StreamCompressOptions* options = nullptr;
  std::vector<std::uint8_t> frame;
  Status status;
  ChunkTask task;  // last: waited for before the buffers it works on go

  void run(ThreadPool* pool) noexcept {
    frame.clear();
    status = encode_frame(std::span<const std::uint8_t>(chunk.data(), input_length), position, last, *options, frame,
                          pool);
  }
};

Status compress_pipelined(ByteSource& in, ByteSink& out, const StreamCompressOptions& options) {
  if (Status s = check_compress_options(options); !s) return s;  // before anything is read
  const std::size_t chunk_bytes = chunk_length();
  Recycler<ByteBuffer> chunks;
  Recycler<std::vector<std::uint8_t>> frames;
  StreamProgress progress;
  ChunkWindow<ChunkJob> window([&](ChunkJob& job) -> Status {
    if (!job.status) return job.status;
    if (Status s = out.write(job.frame); !s) return s;
    progress.bytes_in += job.input_length;
    progress.bytes_out += job.frame.size();
    chunks.give(std::move(job.chunk));
    frames.give(std::move(job.frame));
    if (options.progress) options.progress(progress);
    return {};
  });

  // One byte read past each full chunk tells whether it is the stream's last.
  std::uint8_t carried = 0;
  FramePosition position;
  for (bool first = true, more = true; more; first = false) {
    auto job = std::make_unique<ChunkJob>();
    job->chunk = chunks.take();
    job->frame = frames.take();
    std::size_t got = 0;
    if (first) {
      Result<std::size_t> read = read_into(in, job->chunk, chunk_bytes);
      if (!read) return read.status();
      got = *read;
    } else {  // the chunk before was full: so is this buffer, or it is new
      job->chunk.ensure(chunk_bytes);
      job->chunk.data()[0] = carried;
      Result<std::size_t> read = read_up_to(in, std::span<std::uint8_t>(job->chunk.data() + 1, chunk_bytes - 1));
      if (!read) return read.status();
      got = 1 + *read;
    }
    more = false;
    if (got == chunk_bytes) {
      Result<std::size_t> ahead = read_up_to(in, std::span<std::uint8_t>(&carried, 1));
      if (!ahead) return ahead.status();
      more = *ahead == 1;
    }
    job->last = !more;
    job->input_length = got;
    job->position = position;
    job->options = &options;
    position = next_position(position, std::span<const std::uint8_t>(job->chunk.data(), got));
    if (first) window.start_pool(options.threads, got, job->last);
    if (Status s = window.add(std::move(job)); !s) return s;
  }
  return window.drain();
}

}  // namespace

Status compress_stream(ByteSource& in, ByteSink& out, const StreamCompressOptions& options) {
  try {
    return compress_pipelined(in, out, options);
  } catch (const std::bad_alloc&) {
    return {StatusCode::kOutOfMemory, "out of memory"};
  } catch (const std::system_error&) {
    return {StatusCode::kOutOfMemory, "cannot start threads"};
  }
}

}  // namespace zarvin
