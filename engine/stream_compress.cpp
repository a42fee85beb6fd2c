// compress_stream: the caller reads chunks and writes frames in order while up to
// stream_chunks_in_flight() chunks are packaged on the pool.
#include <memory>
#include <new>
#include <system_error>

#include "common/little_endian.h"
#include "compress/deflate_engine.h"
#include "engine/frame_format.h"
#include "engine/internal/buffers.h"
#include "engine/internal/source_reads.h"
#include "engine/stream.h"
#include "engine/internal/stream_pipeline.h"

namespace zarvin {
namespace {

// One chunk on its way to a frame, in a buffer of kChunkLength bytes (reused from chunk
// to chunk).
struct ChunkJob {
  ByteBuffer chunk;
  std::size_t input_length = 0;
  bool last = false;  // the stream's last chunk
  PackageOptions options;
  std::array<std::uint8_t, kFrameHeaderSize> header{};
  std::vector<std::uint8_t> package;
  std::array<std::uint8_t, kFrameTrailerSize> trailer{};
  Status status;
  ChunkTask task;  // last: waited for before the buffers it works on go

  void run(ThreadPool* pool) noexcept {
    try {
      const std::span<const std::uint8_t> input(chunk.data(), input_length);
      Result<std::vector<std::uint8_t>> built = encode_package(input, kSegmentLength, options, pool);
      if (!built) {
        status = built.status();
        return;
      }
      package = std::move(*built);
      if (package.size() > package_length_bound(input_length)) {
        status = Status(StatusCode::kInvalidArgument, "package longer than its frame allows");
        return;
      }
      FrameHeader h;
      h.chunk_length = static_cast<std::uint32_t>(input_length);
      h.frame_length = static_cast<std::uint32_t>(kFrameOverhead + package.size());
      h.last = last;
      header = write_frame_header(h);
      store_le<std::uint32_t>(trailer.data(), chunk_crc32(input));
    } catch (const std::bad_alloc&) {
      status = Status(StatusCode::kOutOfMemory, "out of memory");
    }
  }
};

Status write_frame(ByteSink& out, const ChunkJob& job) {
  if (Status s = out.write(job.header); !s) return s;
  if (Status s = out.write(job.package); !s) return s;
  return out.write(job.trailer);
}

Status compress_pipelined(ByteSource& in, ByteSink& out, const StreamCompressOptions& options) {
  if (!valid_deflate_settings({options.engine, options.level})) {
    return {StatusCode::kInvalidArgument, "deflate level " + std::to_string(options.level) + " out of range 1..12"};
  }
  const PackageOptions package_options{options.engine, options.level};
  Recycler<ByteBuffer> chunks;
  StreamProgress progress;
  ChunkWindow<ChunkJob> window([&](ChunkJob& job) -> Status {
    if (!job.status) return job.status;
    if (Status s = write_frame(out, job); !s) return s;
    progress.bytes_in += job.input_length;
    progress.bytes_out += kFrameOverhead + job.package.size();
    chunks.give(std::move(job.chunk));
    if (options.progress) options.progress(progress);
    return {};
  });

  // One byte read past each full chunk tells whether it is the stream's last.
  std::uint8_t carried = 0;
  for (bool first = true, more = true; more; first = false) {
    auto job = std::make_unique<ChunkJob>();
    job->chunk = chunks.take();
    std::size_t got = 0;
    if (first) {
      Result<std::size_t> read = read_into(in, job->chunk, kChunkLength);
      if (!read) return read.status();
      got = *read;
    } else {  // the chunk before was full: so is this buffer, or it is new
      job->chunk.ensure(kChunkLength);
      job->chunk.data()[0] = carried;
      Result<std::size_t> read = read_up_to(in, std::span<std::uint8_t>(job->chunk.data() + 1, kChunkLength - 1));
      if (!read) return read.status();
      got = 1 + *read;
    }
    more = false;
    if (got == kChunkLength) {
      Result<std::size_t> ahead = read_up_to(in, std::span<std::uint8_t>(&carried, 1));
      if (!ahead) return ahead.status();
      more = *ahead == 1;
    }
    job->last = !more;
    job->input_length = got;
    if (first) window.start_pool(options.threads, got, job->last);
    job->options = package_options;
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
