// Streams of any length in the ".zrv" frame format: compress, decompress and list, from
// any byte source to any byte sink, on a worker pool with memory bounded by the chunk
// length and the thread count, never by the stream's length.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common/status.h"
#include "engine/frame_codec.h"
#include "engine/codec/segment_recipe.h"
#include "engine/frame_format.h"
#include "engine/stream_options.h"

namespace zarvin {

// Where a stream's bytes come from. read() fills up to out.size() bytes and returns how
// many it wrote; 0 means the source has ended. A failure is a kIoError status.
// A source whose bytes already sit in memory that stays put as long as the source (a
// caller's buffer, a mapped file) may also lend them: lend(n) gives up to `n` of the next
// bytes without a copy, taken as read, fewer only where the source ends. A source that
// does not lend (the default) answers nullopt and takes nothing; one that lends always
// does, and its read() and lend() take from the same position. release(lent) tells the
// source that its caller is done with bytes it lent and with every byte lent before them
// (advice: a mapped file lets their pages leave the resident set; by default nothing).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  [[nodiscard]] virtual Result<std::size_t> read(std::span<std::uint8_t> out) = 0;
  [[nodiscard]] virtual std::optional<std::span<const std::uint8_t>> lend(std::size_t /*n*/) { return std::nullopt; }
  virtual void release(std::span<const std::uint8_t> /*lent*/) noexcept {}
};

// Where a stream's bytes go. write() takes all of `bytes` or fails (kIoError).
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  [[nodiscard]] virtual Status write(std::span<const std::uint8_t> bytes) = 0;
};

// Chunks (compressing) or frames (decoding) of `chunk_length` bytes a stream keeps in
// flight with `threads` workers (0: usable_cpu_count()): 1 for one thread (all work on the
// calling thread), else enough for every core to have a segment while the next chunk is
// read and one is written: 2 + ceil(min(threads, usable_cpu_count()) / segments per
// chunk), but never more chunks and frames than stream_buffer_bound(threads) holds. Threads
// beyond the cores add no chunk: -T1024 keeps as many in flight as one thread per core.
[[nodiscard]] std::size_t stream_chunks_in_flight(unsigned threads, std::size_t chunk_length = kChunkLength) noexcept;

// Memory (docs/zrv-format.md, "Memory"). The most bytes the engine's own buffers hold at
// once for one stream on `threads` threads, whatever the stream's length and whatever its
// headers claim: W = stream_chunks_in_flight(threads) chunks, each with its coded
// segments (compressing) or its frame (decoding), W * (kChunkLength + the longest frame).
// Shorter chunks keep more of them in flight within the same bytes.
[[nodiscard]] std::uint64_t stream_buffer_bound(unsigned threads) noexcept;

// The most heap one segment encoder at stream level `level` holds (libzstd's context at
// the level's parameters, the choice's trial context, two segments of work buffers and
// the choice's samples), and one segment decoder (libzstd's context and a segment of work
// buffer). 0 for a level the engine lacks.
[[nodiscard]] std::uint64_t segment_encoder_bound(int level) noexcept;
[[nodiscard]] std::uint64_t segment_decoder_bound() noexcept;

// Segment coders a stream on `threads` threads makes at most: one per segment coded at
// once, no more than the threads nor than the segments of the chunks in flight.
[[nodiscard]] std::size_t stream_coders_in_flight(unsigned threads) noexcept;

// The most heap compress_stream (at `level`) and decompress_stream take for one stream on
// `threads` threads, whatever its length: the engine's buffers and their coders,
// stream_buffer_bound + stream_coders_in_flight * the coder's bound.
[[nodiscard]] std::uint64_t compress_memory_bound(unsigned threads, int level) noexcept;
[[nodiscard]] std::uint64_t decompress_memory_bound(unsigned threads) noexcept;

// Compresses everything `in` gives into a ".zrv" stream on `out` (an empty input gives
// one 40-byte frame). The bytes written depend only on the input, engine and level, never
// on the thread count. Fails with kInvalidArgument for a level the engine lacks (before
// reading), the source's or the sink's failure (kIoError), or kOutOfMemory; frames
// written before a failure stay written.
[[nodiscard]] Status compress_stream(ByteSource& in, ByteSink& out, const StreamCompressOptions& options);

// Decodes a ".zrv" stream (one or more concatenated streams) onto `out`. A frame's bytes
// reach `out` only after its checksum matched, and frames in order; on a refusal the
// frames before the faulty one have reached `out`, so a caller that must not keep part of
// a stream discards what it wrote. A refusal gives the first fault of the stream and its
// reason (docs/zrv-format.md lists them): kCorrupt ("not a .zrv stream", "checksum
// mismatch in frame N", ...), kTruncated ("truncated"), kUnsupported ("unsupported
// version N", "unsupported flags"), kTooLarge; else kIoError or kOutOfMemory.
[[nodiscard]] Status decompress_stream(ByteSource& in, ByteSink& out, const StreamDecompressOptions& options);

// decompress_stream for one stream after another, with what the streams before left: the
// worker pool, the segment decoders and the frame and chunk buffers, so that a stream
// after the first starts no thread and writes into pages already in place (a fresh
// buffer costs the kernel a zeroed page per 4 KiB). decompress() checks, refuses and
// writes as decompress_stream. Between streams it holds no more than
// decompress_memory_bound of the most threads it was asked for. Not thread-safe: one
// stream at a time.
class StreamDecompressor {
 public:
  StreamDecompressor();
  ~StreamDecompressor();
  StreamDecompressor(const StreamDecompressor&) = delete;
  StreamDecompressor& operator=(const StreamDecompressor&) = delete;

  [[nodiscard]] Status decompress(ByteSource& in, ByteSink& out, const StreamDecompressOptions& options);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// How a segment of a frame was stored, in four kinds (`zarvin -l` names them plain,
// transformed, stored and formula).
enum class SegmentKind : std::uint8_t {
  kDeflate,  // a coder alone, zstd or deflate (in version 1 a plain gzip member)
  kChain,    // a transform before its coder (in version 1 delta and/or run-length coding)
  kRaw,      // the segment's own bytes
  kFormula,  // a formula record that regenerates the segment
};

// The word listings use for `kind`: "plain", "transformed", "stored" or "formula".
[[nodiscard]] constexpr const char* segment_kind_name(SegmentKind kind) noexcept {
  switch (kind) {
    case SegmentKind::kDeflate: return "plain";
    case SegmentKind::kChain: return "transformed";
    case SegmentKind::kRaw: return "stored";
    case SegmentKind::kFormula: return "formula";
  }
  return "plain";
}

// The kind of a segment coded by `recipe`.
[[nodiscard]] constexpr SegmentKind segment_kind_of(const codec::SegmentRecipe& recipe) noexcept {
  if (recipe.transform == codec::Transform::kFormula) return SegmentKind::kFormula;
  if (recipe.transform != codec::Transform::kNone) return SegmentKind::kChain;
  return recipe.coder == codec::Coder::kStored ? SegmentKind::kRaw : SegmentKind::kDeflate;
}

struct SegmentInfo {
  std::uint64_t offset = 0;           // where the segment starts in its chunk
  std::uint32_t original_length = 0;  // its bytes
  std::uint32_t stored_length = 0;    // its payload's bytes
  // Its transform (and stride) and coder as its descriptor says. Version 1 frames name no
  // recipe; theirs is told from the type code and the payload's first bytes: none or
  // byte-delta (for any chain) or formula, and stored or deflate.
  codec::SegmentRecipe recipe;
  SegmentKind kind = SegmentKind::kRaw;
};

// One frame as its header and tables describe it.
struct FrameInfo {
  std::uint64_t number = 0;         // counted from 1 over the whole input
  std::uint8_t version = 0;
  bool last = false;                // the last frame of its stream
  FramePosition position;           // where it sits in its stream (version 2)
  std::uint64_t original_size = 0;  // the chunk's length
  std::uint64_t stored_size = 0;    // the whole frame's length on disk
  std::vector<SegmentInfo> segments;
};

// Called once per frame, in order; a failure it returns stops the walk and is returned.
using FrameVisitor = std::function<Status(const FrameInfo&)>;

// Walks the frames of a stream (one or several concatenated) without decoding their
// payloads (headers and tables only; payloads are skipped), calling `visit` for each as
// soon as it is read; keeps no record of earlier frames, so its memory does not grow with
// the stream. Checks what decompress_stream checks short of decoding and the chunk CRC,
// and fails with the same reason for what it can see; the frames visited before a
// refusal were whole.
[[nodiscard]] Status list_stream(ByteSource& in, const FrameVisitor& visit);

// Every frame of a stream at once (list_stream collecting its visits): memory grows with
// the number of frames.
struct StreamInfo {
  std::vector<FrameInfo> frames;
  std::uint64_t compressed_size = 0;
  std::uint64_t original_size = 0;
};
[[nodiscard]] Result<StreamInfo> list_stream(ByteSource& in);

// Byte source and sink over memory, for tests and in-process callers. The source lends
// the caller's bytes, which must outlive it.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}
  [[nodiscard]] Result<std::size_t> read(std::span<std::uint8_t> out) override;
  [[nodiscard]] std::optional<std::span<const std::uint8_t>> lend(std::size_t n) override;

 private:
  std::span<const std::uint8_t> bytes_;
};

class MemorySink final : public ByteSink {
 public:
  MemorySink() = default;
  // Appends into `reuse` once it is emptied: a buffer kept from an earlier run spares the
  // sink's growth its copies and the page faults of fresh memory (about 1 GB/s on one
  // thread), which otherwise bound an in-memory decode.
  explicit MemorySink(std::vector<std::uint8_t> reuse) noexcept : bytes_(std::move(reuse)) { bytes_.clear(); }
  [[nodiscard]] Status write(std::span<const std::uint8_t> bytes) override;
  [[nodiscard]] std::vector<std::uint8_t>& bytes() noexcept { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace zarvin
