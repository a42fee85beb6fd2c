// decompress_stream: the caller reads and checks frame headers and writes chunks in order
// while up to stream_chunks_in_flight() frames are decoded and checked on the pool.
#include <algorithm>
#include <memory>
#include <new>
#include <system_error>

#include <zlib.h>

#include "common/little_endian.h"
#include "engine/frame_format.h"
#include "engine/internal/buffers.h"
#include "engine/internal/source_reads.h"
#include "engine/stream.h"
#include "engine/internal/stream_pipeline.h"

namespace zarvin {
namespace {

// One frame on its way back to its chunk. Its two buffers may be longer than what they
// hold (buffers are reused from frame to frame).
struct FrameJob {
  FrameHeader header;
  std::uint64_t number = 0;        // counted from 1
  ByteBuffer body;                 // package and trailer, then unused bytes
  ByteBuffer chunk;                // the chunk, then unused bytes
  Status status;
  ChunkTask task;  // last: waited for before the buffers it works on go

  [[nodiscard]] std::span<const std::uint8_t> chunk_bytes() const noexcept {
    return {chunk.data(), header.chunk_length};
  }

  void run(ThreadPool* pool) noexcept {
    try {
      status = decode(pool);
    } catch (const std::bad_alloc&) {
      status = Status(StatusCode::kOutOfMemory, "out of memory");
    }
  }

  Status decode(ThreadPool* pool) {
    const std::span<const std::uint8_t> package(body.data(), header.package_length());
    if (Status s = check_package_against_frame(header, package, number); !s) return s;
    chunk.ensure(header.chunk_length);
    const std::span<std::uint8_t> place(chunk.data(), header.chunk_length);
    // The chunk's CRC-32 from its segments' (each taken by the thread that decoded it, from
    // its cache), joined in segment order: the CRC-32 of the chunk's bytes.
    std::vector<std::uint32_t> crcs(segments_in_chunk(header.chunk_length));
    const SegmentDecoded take_crc = [&crcs](std::size_t i, std::span<const std::uint8_t> bytes) {
      crcs[i] = chunk_crc32(bytes);
    };
    if (Status s = decode_package_into(package, place, pool, take_crc); !s) {
      if (s.code() == StatusCode::kOutOfMemory) return s;
      return {StatusCode::kCorrupt, in_frame("corrupt package", number) + " (" + s.message() + ")"};
    }
    std::uint32_t crc = chunk_crc32({});
    for (std::size_t i = 0; i < crcs.size(); ++i) {
      const std::size_t length = std::min(kSegmentLength, header.chunk_length - i * kSegmentLength);
      crc = static_cast<std::uint32_t>(crc32_combine(crc, crcs[i], static_cast<z_off_t>(length)));
    }
    const std::uint32_t stored = load_le<std::uint32_t>(body.data() + header.package_length());
    if (crc != stored) return {StatusCode::kCorrupt, in_frame("checksum mismatch", number)};
    return {};
  }
};

Status decompress_pipelined(ByteSource& in, ByteSink& out, const StreamDecompressOptions& options) {
  Recycler<ByteBuffer> bodies;
  Recycler<ByteBuffer> chunks;
  StreamProgress progress;
  // A frame's bytes leave only once its checksum matched, and frames leave in order, so a
  // refusal is always the first fault of the stream.
  ChunkWindow<FrameJob> window([&](FrameJob& job) -> Status {
    if (!job.status) return job.status;
    if (Status s = out.write(job.chunk_bytes()); !s) return s;
    progress.bytes_in += job.header.frame_length;
    progress.bytes_out += job.header.chunk_length;
    bodies.give(std::move(job.body));
    chunks.give(std::move(job.chunk));
    if (options.progress) options.progress(progress);
    return {};
  });
  const auto refuse_after_earlier = [&](Status refusal) -> Status {
    if (Status s = window.drain(); !s) return s;
    return refusal;
  };

  bool last = false;
  for (std::uint64_t number = 1;; ++number) {
    std::array<std::uint8_t, kFrameHeaderSize> head{};
    Result<std::size_t> got = read_up_to(in, head);
    if (!got) return refuse_after_earlier(got.status());
    if (*got == 0 && number > 1) {
      if (Status end = check_stream_end(number - 1, last); !end) return refuse_after_earlier(end);
      break;
    }
    Result<FrameHeader> header = read_frame_header(std::span<const std::uint8_t>(head.data(), *got), number);
    if (!header) return refuse_after_earlier(header.status());
    last = header->last;

    auto job = std::make_unique<FrameJob>();
    job->header = *header;
    job->number = number;
    const std::size_t body_length = header->frame_length - kFrameHeaderSize;
    job->body = bodies.take();
    job->chunk = chunks.take();
    Result<std::size_t> body = read_into(in, job->body, body_length);
    if (!body) return refuse_after_earlier(body.status());
    if (*body < body_length) return refuse_after_earlier(Status(StatusCode::kTruncated, "truncated"));

    if (number == 1) {
      window.start_pool(options.threads, header->chunk_length, header->last);
    } else if (number == 2) {
      if (Status s = window.widen_pool(options.threads); !s) return s;
    }
    if (Status s = window.add(std::move(job)); !s) return s;
  }
  return window.drain();
}

}  // namespace

Status decompress_stream(ByteSource& in, ByteSink& out, const StreamDecompressOptions& options) {
  try {
    return decompress_pipelined(in, out, options);
  } catch (const std::bad_alloc&) {
    return {StatusCode::kOutOfMemory, "out of memory"};
  } catch (const std::system_error&) {
    return {StatusCode::kOutOfMemory, "cannot start threads"};
  }
}

}  // namespace zarvin
