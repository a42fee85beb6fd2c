// decompress_stream: the caller reads frames with the frame reader (headers and places
// checked in order) and writes chunks in order while up to stream_chunks_in_flight()
// frames are decoded and checked on the pool.
#include <memory>
#include <new>
#include <optional>
#include <system_error>

#include "engine/frame_codec.h"
#include "engine/internal/buffers.h"
#include "engine/internal/frame_decode_job.h"
#include "engine/internal/frame_reader.h"
#include "engine/internal/segment_workers.h"
#include "engine/internal/stream_pipeline.h"
#include "engine/stream.h"

namespace zarvin {

// What a decompressor keeps from stream to stream.
struct StreamDecompressor::State {
  DecoderShelf decoders{[] { return std::make_unique<codec::SegmentDecoder>(); }};
  Recycler<ByteBuffer> frames;
  Recycler<ByteBuffer> chunks;
  std::optional<ThreadPool> pool;
};

namespace {

Status decompress_pipelined(ByteSource& in, ByteSink& out, const StreamDecompressOptions& options,
                            StreamDecompressor::State& kept) {
  DecoderShelf& decoders = kept.decoders;
  Recycler<ByteBuffer>& frames = kept.frames;
  Recycler<ByteBuffer>& chunks = kept.chunks;
  StreamProgress progress;
  // A frame's bytes leave only once its checksum matched, and frames leave in order, so a
  // refusal is always the first fault of the stream.
  ChunkWindow<FrameDecodeJob> window([&](FrameDecodeJob& job) -> Status {
    if (!job.status) return job.status;
    if (Status s = out.write(job.chunk_bytes()); !s) return s;
    progress.bytes_in += job.header.frame_length;
    progress.bytes_out += job.header.chunk_length;
    frames.give(std::move(job.frame));
    chunks.give(std::move(job.chunk));
    if (options.progress) options.progress(progress);
    return {};
  }, &kept.pool);
  const auto refuse_after_earlier = [&](Status refusal) -> Status {
    if (Status s = window.drain(); !s) return s;
    return refusal;
  };

  FrameReader reader(in);
  for (;;) {
    Result<std::optional<FrameHeaderInfo>> header = reader.next();
    if (!header) return refuse_after_earlier(header.status());
    if (!*header) break;
    auto job = std::make_unique<FrameDecodeJob>();
    job->header = **header;
    job->number = reader.number();
    job->frame = frames.take();
    job->chunk = chunks.take();
    job->decoders = &decoders;
    job->progress = options.segment_progress;
    Result<std::span<const std::uint8_t>> frame = reader.read_frame(job->frame);
    if (!frame) return refuse_after_earlier(frame.status());
    if (frame->data() != job->frame.data()) job->lent = *frame;
    if (job->number == 1) {
      window.start_pool(options.threads, job->header.chunk_length, job->header.last,
                        static_cast<std::size_t>(job->header.chunk_length));
      // Buffers kept from an earlier stream beyond what this one's window holds (this
      // job has one of each) would stay idle: they go.
      frames.keep_at_most(window.capacity() - 1);
      chunks.keep_at_most(window.capacity() - 1);
    } else if (job->number == 2) {
      if (Status s = window.widen_pool(options.threads); !s) return s;
    }
    // Frames of short chunks (the fast levels' 2 MiB) keep more in flight, so that every
    // core has a segment; a longer one narrows the window back within the same bytes.
    Result<bool> narrowed = window.fit(static_cast<std::size_t>(job->header.chunk_length));
    if (!narrowed) return narrowed.status();
    if (*narrowed) {
      frames.clear();
      chunks.clear();
    }
    if (Status s = window.add(std::move(job)); !s) return s;
  }
  return window.drain();
}

}  // namespace

StreamDecompressor::StreamDecompressor() : state_(std::make_unique<State>()) {}
StreamDecompressor::~StreamDecompressor() = default;

Status StreamDecompressor::decompress(ByteSource& in, ByteSink& out, const StreamDecompressOptions& options) {
  try {
    return decompress_pipelined(in, out, options, *state_);
  } catch (const std::bad_alloc&) {
    return {StatusCode::kOutOfMemory, "out of memory"};
  } catch (const std::system_error&) {
    return {StatusCode::kOutOfMemory, "cannot start threads"};
  }
}

Status decompress_stream(ByteSource& in, ByteSink& out, const StreamDecompressOptions& options) {
  try {
    StreamDecompressor decompressor;
    return decompressor.decompress(in, out, options);
  } catch (const std::bad_alloc&) {
    return {StatusCode::kOutOfMemory, "out of memory"};
  }
}

}  // namespace zarvin
