// zstd frames in and out over libzstd's streaming contexts.
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_c_rsyncable
#include "tool/zstd_format.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "common/thread_pool.h"

namespace zarvin::tool {
namespace {

// Moves zstd data between a source and a sink through a libzstd context, decoding a run of frames
// or encoding a single checksummed one. Both directions read a buffer, feed it to libzstd until it
// is used up, and write the result at once, so the buffers here never grow with the input. A read
// of 0 bytes marks the end: the decoder then checks that no frame is still open, and the encoder
// closes its frame. Failures come back as a Status, and the deleters free the context on each
// return path.
struct DctxDeleter {
  void operator()(ZSTD_DCtx* c) const { ZSTD_freeDCtx(c); }
};
struct CctxDeleter {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};

std::string frame_text(std::uint64_t frame) { return "zstd frame " + std::to_string(frame); }

Status decode_error(std::size_t rc, std::uint64_t frame) {
  switch (ZSTD_getErrorCode(rc)) {
    case ZSTD_error_checksum_wrong: return {StatusCode::kCorrupt, "checksum mismatch in " + frame_text(frame)};
    case ZSTD_error_memory_allocation: return {StatusCode::kOutOfMemory, "out of memory"};
    case ZSTD_error_frameParameter_windowTooLarge:
      return {StatusCode::kTooLarge, frame_text(frame) + " needs a window over the 128 MiB limit"};
    // The bytes match no frame's magic number. With `frame` at 3 the message names frame 2, the
    // last data frame that was completed.
    case ZSTD_error_prefix_unknown:
      return {StatusCode::kCorrupt, frame == 1 ? std::string("not a zstd file")
                                               : "unexpected bytes after " + frame_text(frame - 1)};
    default: break;
  }
  return {StatusCode::kCorrupt, "invalid zstd data in frame " + std::to_string(frame) + ": " + ZSTD_getErrorName(rc)};
}

// True when `head` starts a skippable frame (which holds no data).
bool skippable(const ZSTD_inBuffer& in) {
  if (in.size - in.pos < 4) return false;
  const auto* p = static_cast<const std::uint8_t*>(in.src) + in.pos;
  // The magic number is stored low byte first and runs from 0x184D2A50 to 0x184D2A5F, so the low
  // four bits of the first byte are masked out.
  return (p[0] & 0xf0) == 0x50 && p[1] == 0x2a && p[2] == 0x4d && p[3] == 0x18;
}

}  // namespace

int zstd_min_level() noexcept { return ZSTD_minCLevel(); }
int zstd_max_level() noexcept { return ZSTD_maxCLevel(); }

Result<ZstdSummary> decompress_zstd(ByteSource& source, ByteSink& out) {
  std::unique_ptr<ZSTD_DCtx, DctxDeleter> dctx(ZSTD_createDCtx());
  if (!dctx) return Status(StatusCode::kOutOfMemory, "out of memory");
  std::vector<std::uint8_t> input;
  std::vector<std::uint8_t> output;
  try {
    input.resize(ZSTD_DStreamInSize());
    output.resize(ZSTD_DStreamOutSize());
  } catch (const std::bad_alloc&) {
    return Status(StatusCode::kOutOfMemory, "out of memory");
  }
  ZstdSummary summary;
  // Counts from 1 for the messages and moves on only when a data frame ends, so a skippable frame
  // does not shift the numbers.
  std::uint64_t frame = 1;
  bool in_frame = false;  // inside a frame that is not yet complete
  // Set where a frame starts and kept across reads, because the frame's end may arrive in a later
  // buffer.
  bool data_frame = false;
  for (;;) {
    Result<std::size_t> n = source.read(input);
    if (!n) return n.status();
    // An empty source ends here at once and succeeds with a summary of zero frames.
    if (*n == 0) break;
    ZSTD_inBuffer in{input.data(), *n, 0};
    // One decoding step: what it gives goes to `out`; a frame ends when libzstd says 0.
    const auto step = [&](ZSTD_inBuffer& from, bool& filled) -> Status {
      ZSTD_outBuffer o{output.data(), output.size(), 0};
      const std::size_t rc = ZSTD_decompressStream(dctx.get(), &o, &from);
      if (ZSTD_isError(rc)) return decode_error(rc, frame);
      if (o.pos > 0) {
        summary.original_size += o.pos;
        if (Status s = out.write(std::span(output).first(o.pos)); !s) return s;
      }
      // A nonzero result means that the frame needs more input or still has output to flush. The
      // flag outlives the buffer, so the next read continues the same frame.
      in_frame = rc != 0;
      if (!in_frame && data_frame) {
        ++summary.frames;
        ++frame;
      }
      // A full output buffer may mean that libzstd holds more decoded bytes; one with room left
      // means that it gave all it could.
      filled = o.pos == o.size;
      return {};
    };
    bool filled = false;
    while (in.pos < in.size) {
      // Only between frames does the input position point at a magic number; inside a frame the
      // same test would look at compressed data.
      if (!in_frame) data_frame = !skippable(in);
      if (Status s = step(in, filled); !s) return s;
    }
    // Flush what the context still holds once the input is used up.
    ZSTD_inBuffer none{nullptr, 0, 0};
    // Empty input makes libzstd hand out only what it already holds. The loop stops at the first
    // step that leaves room in the output buffer, or when the frame ends.
    while (in_frame && filled) {
      if (Status s = step(none, filled); !s) return s;
    }
  }
  // The source ended inside a frame. A skippable frame cut short fails here too, under the number
  // the next data frame would have had.
  if (in_frame) return Status(StatusCode::kTruncated, "truncated " + frame_text(frame));
  return summary;
}

Status compress_zstd(ByteSource& in, ByteSink& out, const ZstdCompressOptions& options) {
  // libzstd reads level 0 as a request for its default level, so 0 is refused here along with
  // levels outside the range.
  if (options.level < ZSTD_minCLevel() || options.level > ZSTD_maxCLevel() || options.level == 0) {
    return {StatusCode::kInvalidArgument, "zstd levels are " + std::to_string(ZSTD_minCLevel()) + " to " +
                                              std::to_string(ZSTD_maxCLevel()) + ", not 0"};
  }
  std::unique_ptr<ZSTD_CCtx, CctxDeleter> cctx(ZSTD_createCCtx());
  if (!cctx) return {StatusCode::kOutOfMemory, "out of memory"};
  const unsigned threads = options.threads == 0 ? usable_cpu_count() : options.threads;
  // Workers are separate threads; one thread means none (all on the caller's).
  int workers = threads > 1 ? static_cast<int>(threads) : 0;
  // The rsyncable mode works only with workers, so a single thread still gets one: threads = 4
  // gives 4 workers, threads = 1 gives 0, or 1 when rsyncable is set.
  if (options.rsyncable) workers = std::max(workers, 1);
  ZSTD_CCtx* c = cctx.get();
  if (ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, options.level)) ||
      ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1))) {
    return {StatusCode::kInvalidArgument, "libzstd refuses the level"};
  }
  if (workers > 0 && ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_nbWorkers, workers))) {
    if (options.rsyncable) return {StatusCode::kUnsupported, "this libzstd has no worker threads, which --rsyncable needs"};
    workers = 0;  // a libzstd built without threads: one thread it is
  }
  if (options.rsyncable && ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_rsyncable, 1))) {
    return {StatusCode::kUnsupported, "this libzstd has no rsyncable mode"};
  }
  // Must precede the first compression call, since the frame header carries the length. If the
  // bytes read do not add up to it, compression fails with srcSize_wrong below.
  if (options.size) (void)ZSTD_CCtx_setPledgedSrcSize(c, *options.size);
  std::vector<std::uint8_t> input;
  std::vector<std::uint8_t> output;
  try {
    input.resize(ZSTD_CStreamInSize());
    output.resize(ZSTD_CStreamOutSize());
  } catch (const std::bad_alloc&) {
    return {StatusCode::kOutOfMemory, "out of memory"};
  }
  for (;;) {
    Result<std::size_t> n = in.read(input);
    if (!n) return n.status();
    // The empty read becomes the end directive with an empty chunk, so even an empty input yields
    // a complete frame.
    const ZSTD_EndDirective mode = *n == 0 ? ZSTD_e_end : ZSTD_e_continue;
    ZSTD_inBuffer chunk{input.data(), *n, 0};
    for (;;) {
      ZSTD_outBuffer o{output.data(), output.size(), 0};
      const std::size_t rc = ZSTD_compressStream2(c, &o, &chunk, mode);
      if (ZSTD_isError(rc)) {
        if (ZSTD_getErrorCode(rc) == ZSTD_error_srcSize_wrong) {
          return {StatusCode::kIoError, "the input changed size while it was read"};
        }
        if (ZSTD_getErrorCode(rc) == ZSTD_error_memory_allocation) return {StatusCode::kOutOfMemory, "out of memory"};
        return {StatusCode::kIoError, std::string("zstd compression failed: ") + ZSTD_getErrorName(rc)};
      }
      if (o.pos > 0) {
        if (Status s = out.write(std::span(output).first(o.pos)); !s) return s;
      }
      // While continuing, the result is only a hint, so the chunk is done once consumed, even if
      // libzstd still buffers some of it. When ending, the result is the number of bytes left to
      // flush, and only 0 means that the frame is complete.
      const bool done = mode == ZSTD_e_end ? rc == 0 : chunk.pos == chunk.size;
      if (done) break;
    }
    if (*n == 0) return {};
  }
}

}  // namespace zarvin::tool
