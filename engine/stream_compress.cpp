// compress_stream: the caller reads chunks and writes frames in order while up to
// stream_chunks_in_flight() chunks are coded on the pool. A frame is placed (its index,
// offset and the CRC-32 of every chunk before it) when it is written, so chunks are coded
// in any order and the bytes never depend on the thread count.
#include <memory>
#include <new>
#include <system_error>

#include "engine/frame_codec.h"
#include "engine/internal/buffers.h"
#include "engine/internal/frame_encode.h"
#include "engine/internal/source_reads.h"
#include "engine/internal/stream_pipeline.h"
#include "engine/stream.h"

namespace zarvin {
namespace {

// One chunk on its way to a frame, in a buffer of a chunk's length; the chunk and its
// coded segments are reused from chunk to chunk.
struct ChunkJob {
  ByteBuffer chunk;
  std::size_t input_length = 0;
  bool last = false;  // the stream's last chunk
  EncoderShelf* encoders = nullptr;
  SegmentCounter* progress = nullptr;
  std::unique_ptr<CodedChunk> coded;
  Status status;
  ChunkTask task;  // last: waited for before the buffers it works on go

  void run(ThreadPool* pool) noexcept {
    try {
      status = code_chunk(std::span<const std::uint8_t>(chunk.data(), input_length), last, *encoders, pool, *coded,
                          progress);
    } catch (const std::bad_alloc&) {
      status = Status(StatusCode::kOutOfMemory, "out of memory");
    }
  }
};

Status write_frame(ByteSink& out, const CodedChunk& coded, const FrameEnvelope& envelope) {
  if (Status s = out.write(envelope.head); !s) return s;
  for (std::size_t i = 0; i < coded.segments; ++i) {
    if (coded.parts[i].payload.empty()) continue;
    if (Status s = out.write(coded.parts[i].payload); !s) return s;
  }
  return out.write(envelope.tail);
}

Status compress_pipelined(ByteSource& in, ByteSink& out, const StreamCompressOptions& options) {
  if (Status s = check_compress_options(options); !s) return s;  // before anything is read
  const Result<codec::CodecOptions> codec = codec_options_of(options);
  if (!codec) return codec.status();
  const std::size_t chunk_bytes = chunk_length(options);
  EncoderShelf encoders([&codec] { return std::make_unique<codec::SegmentEncoder>(*codec); });
  Recycler<ByteBuffer> chunks;
  Recycler<std::unique_ptr<CodedChunk>> codings;
  StreamProgress progress;
  FramePosition position;
  FrameEnvelope envelope;
  ChunkWindow<ChunkJob> window([&](ChunkJob& job) -> Status {
    if (!job.status) return job.status;
    place_frame(*job.coded, position, envelope);
    if (Status s = write_frame(out, *job.coded, envelope); !s) return s;
    position = next_position(position, job.coded->chunk_length, job.coded->chunk_crc);
    progress.bytes_in += job.input_length;
    progress.bytes_out += job.coded->frame_length();
    chunks.give(std::move(job.chunk));
    codings.give(std::move(job.coded));
    if (options.progress) options.progress(progress);
    return {};
  });

  // One byte read past each full chunk tells whether it is the stream's last.
  std::uint8_t carried = 0;
  for (bool first = true, more = true; more; first = false) {
    auto job = std::make_unique<ChunkJob>();
    job->chunk = chunks.take();
    job->coded = codings.take();
    if (!job->coded) job->coded = std::make_unique<CodedChunk>();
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
    job->encoders = &encoders;
    job->progress = options.segment_progress;
    if (first) window.start_pool(options.threads, got, job->last, chunk_bytes);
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
