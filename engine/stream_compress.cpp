// compress_stream: the caller reads chunks and writes frames in order while up to
// stream_chunks_in_flight() chunks are coded on the pool. A source that lends its bytes (a
// caller's buffer, a mapped file) is coded where they lie: no chunk buffer, no copy. A
// frame is placed (its index, offset and the CRC-32 of every chunk before it) when it is
// written, so chunks are coded in any order and the bytes never depend on the thread count.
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

// One chunk on its way to a frame: its bytes where the source lent them, or in a buffer
// of a chunk's length; the buffer and the coded segments are reused from chunk to chunk.
struct ChunkJob {
  ByteBuffer buffer;
  std::span<const std::uint8_t> chunk;  // lent, or in `buffer`
  bool lent = false;
  bool last = false;                    // the stream's last chunk
  EncoderShelf* encoders = nullptr;
  SegmentCounter* progress = nullptr;
  std::unique_ptr<CodedChunk> coded;
  Status status;
  ChunkTask task;  // last: waited for before the buffers it works on go

  void run(ThreadPool* pool) noexcept {
    try {
      status = code_chunk(chunk, last, *encoders, pool, *coded, progress);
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
  Recycler<ByteBuffer> buffers;  // of the chunks a source does not lend
  Recycler<std::unique_ptr<CodedChunk>> codings;
  StreamProgress progress;
  FramePosition position;
  FrameEnvelope envelope;
  ChunkWindow<ChunkJob> window([&](ChunkJob& job) -> Status {
    if (!job.status) return job.status;
    place_frame(*job.coded, position, envelope);
    if (Status s = write_frame(out, *job.coded, envelope); !s) return s;
    position = next_position(position, job.coded->chunk_length, job.coded->chunk_crc);
    progress.bytes_in += job.chunk.size();
    progress.bytes_out += job.coded->frame_length();
    if (job.lent) in.release(job.chunk);  // chunks finish in order
    if (job.buffer.capacity() > 0) buffers.give(std::move(job.buffer));
    codings.give(std::move(job.coded));
    if (options.progress) options.progress(progress);
    return {};
  });

  ChunkCutter cutter(in, chunk_bytes);
  for (bool first = true, more = true; more; first = false) {
    auto job = std::make_unique<ChunkJob>();
    job->buffer = buffers.take();
    job->coded = codings.take();
    if (!job->coded) job->coded = std::make_unique<CodedChunk>();
    Result<ChunkCutter::Chunk> cut = cutter.next(job->buffer);
    if (!cut) return cut.status();
    job->chunk = cut->bytes;
    job->last = cut->last;
    job->lent = cut->lent;
    more = !cut->last;
    job->encoders = &encoders;
    job->progress = options.segment_progress;
    if (first) window.start_pool(options.threads, job->chunk.size(), job->last, chunk_bytes);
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
