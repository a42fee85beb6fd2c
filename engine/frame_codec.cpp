// Frames one at a time: positions, the header check, the stream checker, and encoding and
// decoding a frame. Reading is dispatched on the frame's version.
#include "engine/frame_codec.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "engine/frame_format.h"
#include "engine/internal/buffers.h"
#include "engine/internal/frame_decode.h"
#include "engine/internal/frame_encode.h"
#include "engine/internal/frame_reader.h"
#include "engine/internal/source_reads.h"
#include "engine/v1/frame_v1.h"

namespace zarvin {
namespace {

// One peek has to hold the whole header of either version, since the version is known only after
// the peeked bytes are looked at.
static_assert(kFramePeekLength >= kFrameHeaderSize && kFramePeekLength >= v1::kFrameHeaderSize);
// A peek taken at a frame's start therefore stays inside that frame: it cannot swallow the first
// bytes of the next one.
static_assert(kMinFrameLength >= kFramePeekLength, "a frame is never shorter than a peek");

// Bytes up to the version byte.
constexpr std::size_t kVersionSeen = kFrameVersionOffset + 1;
// peek_frame reads the version byte at this one offset before it knows which layout the rest of
// the header follows.
static_assert(kFrameVersionOffset == v1::kFrameVersionOffset, "every version keeps magic and version in place");

Status refuse(const char* what, std::uint64_t number) { return {StatusCode::kCorrupt, in_frame(what, number)}; }

// Anything but version 1 counts as the current layout, so the version must come from a header that
// peek_frame accepted.
std::size_t header_length(std::uint8_t version) noexcept {
  return version == v1::kFrameVersion ? v1::kFrameHeaderSize : kFrameHeaderSize;
}

}  // namespace

// Derives the next frame's expected place without touching the earlier bytes: crc32_combine joins
// the CRC of everything before this chunk with the chunk's own, given the chunk's length. From
// index 2 and offset 1000, a chunk of 50 bytes leads to index 3 and offset 1050.
FramePosition next_position(const FramePosition& position, std::uint64_t chunk_length, std::uint32_t chunk_crc) noexcept {
  return {position.index + 1, position.offset + chunk_length, crc32_combine(position.crc_before, chunk_crc, chunk_length)};
}

FramePosition next_position(const FramePosition& position, std::span<const std::uint8_t> chunk) noexcept {
  return next_position(position, chunk.size(), chunk_crc32(chunk));
}

std::size_t chunk_length() noexcept { return chunk_length_for_level(codec::kDefaultLevel); }

// Through level 1 a stream is cut into 2 MiB chunks: a file of a few MiB then keeps every
// core busy (an 18 MB tar of Perl modules compresses in 0.6 of the time of 32 MiB chunks at
// level 1), and the longest match these levels look for is shorter than a chunk anyway, so
// they lose little (0.4 % on that tar). From level 2 on, chunks of 32 MiB keep the repeats
// a text finds far back: 2 MiB ones make a tar of C headers 17 % larger at level 1.
constexpr int kLastShortChunkLevel = 1;
constexpr std::size_t kShortChunkLength = 2 * 1024 * 1024;
// A short chunk must be a whole number of units, as check_compress_options demands of explicit
// lengths, and fit in a single segment.
static_assert(kShortChunkLength % kChunkLengthUnit == 0 &&
              kShortChunkLength <= kSegmentLength);

// A level that is not valid gets the long chunk, even one below the threshold. Level 1 gives 2
// MiB, level 2 gives kChunkLength.
std::size_t chunk_length_for_level(int level) noexcept {
  return codec::is_valid_level(level) && level <= kLastShortChunkLevel ? kShortChunkLength : kChunkLength;
}

// A length of 0 in the options means the one that goes with the level; any other value wins over
// the level.
std::size_t chunk_length(const StreamCompressOptions& options) noexcept {
  return options.chunk_length == 0 ? chunk_length_for_level(options.level) : options.chunk_length;
}

std::uint64_t frame_bound(std::uint64_t chunk_length) noexcept { return frame_length_bound(chunk_length, true); }

Result<FrameHeaderInfo> peek_frame(std::span<const std::uint8_t> bytes, std::uint64_t frame_number) {
  // The magic first (a foreign file is "not a .zrv stream" however short), then the
  // version, which decides how the rest of the header is laid out.
  const std::size_t magic_seen = std::min(bytes.size(), kFrameMagic.size());
  // Only as many bytes as are present get compared, so a short input that agrees with the magic so
  // far passes here and is reported as truncated below, while an empty one is refused at once.
  if (bytes.empty() || !std::equal(bytes.begin(), bytes.begin() + magic_seen, kFrameMagic.begin())) {
    // Frame numbers start at 1. A mismatch there means the input is foreign; later it means valid
    // frames were followed by something else.
    if (frame_number == 1) return {StatusCode::kCorrupt, "not a .zrv stream"};
    return {StatusCode::kCorrupt,
            "trailing bytes after frame " + std::to_string(frame_number - 1) + " are not a frame"};
  }
  if (bytes.size() < kVersionSeen) return {StatusCode::kTruncated, "truncated"};
  const std::uint8_t version = bytes[kFrameVersionOffset];
  if (version == kFrameVersion) return peek_frame_v2(bytes, frame_number);
  if (version == v1::kFrameVersion) return v1::peek_frame(bytes, frame_number);
  return {StatusCode::kUnsupported, "unsupported version " + std::to_string(version)};
}

// Index 0 is the start of a stream, where a frame of either version may come next. Any other index
// lies inside a stream, so the checker behaves as if a current-version frame had just been
// accepted. frames_before only carries on the numbering.
StreamChecker StreamChecker::resume_at(const FramePosition& expected, std::uint64_t frames_before) noexcept {
  StreamChecker checker;
  checker.frames_ = frames_before;
  checker.expected_ = expected;
  checker.open_version_ = expected.index == 0 ? 0 : kFrameVersion;
  return checker;
}

Status StreamChecker::check_place(const FrameHeaderInfo& header) const {
  const std::uint64_t number = next_frame_number();
  // Version 1 frames stand alone; a stream of one version is not continued by another.
  if (open_version_ != 0 && header.version != open_version_) return refuse("frame out of place", number);
  if (header.version == v1::kFrameVersion) return {};
  // The comparisons run from index to offset to checksum, so the message names the first thing
  // that differs. A skipped frame shows up as out of order; a frame with the right index and
  // offset but different data before it is caught only by crc_before.
  if (header.position.index != expected_.index) return refuse("frame out of order", number);
  if (header.position.offset != expected_.offset) return refuse("stream offset mismatch", number);
  if (header.position.crc_before != expected_.crc_before) return refuse("stream checksum mismatch", number);
  return {};
}

// Call it only for a frame that check_place accepted, with that frame's chunk CRC, because the
// next frame is judged against the result.
void StreamChecker::advance(const FrameHeaderInfo& header, std::uint32_t chunk_crc) noexcept {
  ++frames_;
  expected_ = next_position(expected_, header.chunk_length, chunk_crc);
  open_version_ = header.version;
  // After a last frame another stream may follow, of either version and starting again at index 0.
  // frames_ is not reset: after a stream of two frames, the next stream's first frame is number 3
  // in messages.
  if (header.last) {
    expected_ = {};
    open_version_ = 0;
  }
}

Status StreamChecker::finish() const {
  if (frames_ == 0) return {StatusCode::kCorrupt, "not a .zrv stream"};
  // A version still open means that no last frame has been seen since the stream began.
  if (open_version_ != 0) return {StatusCode::kTruncated, "truncated"};
  return {};
}

std::uint32_t stored_chunk_crc(std::span<const std::uint8_t> frame, const FrameHeaderInfo& header) noexcept {
  if (header.version == v1::kFrameVersion) return v1::stored_chunk_crc(frame);
  return stored_chunk_crc_v2(frame, header);
}

Status decode_frame_into(std::span<const std::uint8_t> frame, const FrameHeaderInfo& header, std::uint64_t number,
                         std::span<std::uint8_t> out, ThreadPool* pool, DecoderShelf& decoders,
                         SegmentCounter* progress) {
  if (header.version == v1::kFrameVersion) {
    Status s = v1::decode_frame_into(frame, header, number, out, pool);
    // Version 1 progress comes in one step, the whole frame once it has decoded, and nothing on
    // failure. Relaxed order is enough to add to a count.
    if (s && progress != nullptr) progress->fetch_add(frame.size(), std::memory_order_relaxed);
    return s;
  }
  return decode_frame_v2(frame, header, number, out, pool, decoders, progress);
}

static_assert(kMaxChunkLength == kChunkLength, "the default level's chunk is the longest a frame holds");
// Both ends of the allowed range are multiples of the unit, so check_compress_options accepts the
// very limits its message names.
static_assert(kChunkLength % kChunkLengthUnit == 0 && kMinChunkLength % kChunkLengthUnit == 0);

Status check_compress_options(const StreamCompressOptions& options) {
  const std::size_t length = options.chunk_length;
  if (length != 0 && (length < kMinChunkLength || length > kMaxChunkLength || length % kChunkLengthUnit != 0)) {
    return {StatusCode::kInvalidArgument, "chunk length " + std::to_string(length) + " out of range: a multiple of " +
                                              std::to_string(kChunkLengthUnit) + " from " +
                                              std::to_string(kMinChunkLength) + " to " +
                                              std::to_string(kMaxChunkLength)};
  }
  // The codec options are built only to learn whether they can be, then dropped.
  Result<codec::CodecOptions> codec = codec_options_of(options);
  return codec ? Status() : codec.status();
}

// Appends one frame to `out`. All coding happens before `out` is touched, and a failed append is
// undone, so on a returned error the earlier contents are still there.
Status encode_frame(std::span<const std::uint8_t> chunk, const FramePosition& position, bool last,
                    const StreamCompressOptions& options, std::vector<std::uint8_t>& out, ThreadPool* pool) {
  if (Status s = check_compress_options(options); !s) return s;
  // Shorter chunks are fine. With no explicit length, 3 MiB is refused at level 1, whose chunks
  // are 2 MiB, but accepted at level 2.
  if (chunk.size() > chunk_length(options)) {
    return {StatusCode::kInvalidArgument, "chunk of " + std::to_string(chunk.size()) + " bytes longer than the chunk "
                                          "length " + std::to_string(chunk_length(options))};
  }
  Result<codec::CodecOptions> codec = codec_options_of(options);
  if (!codec) return codec.status();
  try {
    // The factory holds a reference to `codec`, which must therefore outlive the shelf.
    EncoderShelf encoders([&codec] { return std::make_unique<codec::SegmentEncoder>(*codec); });
    CodedChunk coded;
    if (Status s = code_chunk(chunk, last, encoders, pool, coded); !s) return s;
    FrameEnvelope envelope;
    // Coding does not depend on where the chunk lies in the stream; the position enters only here,
    // in the envelope around the payloads.
    place_frame(coded, position, envelope);
    const std::size_t start = out.size();
    try {
      // Reserving the full length first means the inserts below do not reallocate partway through
      // the frame.
      out.reserve(start + coded.frame_length());
      out.insert(out.end(), envelope.head.begin(), envelope.head.end());
      for (std::size_t i = 0; i < coded.segments; ++i) {
        out.insert(out.end(), coded.parts[i].payload.begin(), coded.parts[i].payload.end());
      }
      out.insert(out.end(), envelope.tail.begin(), envelope.tail.end());
    } catch (const std::bad_alloc&) {
      // Cuts off whatever was appended; shrinking needs no memory. The outer handler then turns
      // the exception into a status.
      out.resize(start);
      throw;
    }
  } catch (const std::bad_alloc&) {
    return {StatusCode::kOutOfMemory, "out of memory"};
  }
  return {};
}

// The chunk goes to a buffer that is neither zero-filled nor in small pages (a zero-filled
// vector took as long as the decoding), and is copied out only once checked.
Result<std::size_t> decode_frame(std::span<const std::uint8_t> frame, StreamChecker& checker,
                                 std::span<std::uint8_t> out, ThreadPool* pool) {
  const std::uint64_t number = checker.next_frame_number();
  // Clamped because first() must not be asked for more bytes than the span has.
  Result<FrameHeaderInfo> header = peek_frame(frame.first(std::min(frame.size(), kFramePeekLength)), number);
  if (!header) return header.status();
  // Place and length are checked before any memory is taken or segment decoded.
  if (Status s = checker.check_place(*header); !s) return s;
  if (frame.size() < header->frame_length) return Status(StatusCode::kTruncated, "truncated");
  if (frame.size() > header->frame_length) return Status(StatusCode::kInvalidArgument, "bytes after the frame's end");
  const std::size_t length = header->chunk_length;
  try {
    ByteBuffer chunk;
    chunk.ensure(length);
    DecoderShelf decoders([] { return std::make_unique<codec::SegmentDecoder>(); });
    if (Status s = decode_frame_into(frame, *header, number, std::span<std::uint8_t>(chunk.data(), length), pool,
                                     decoders);
        !s) {
      return s;
    }
    // Tested after decoding, so a damaged frame is reported as such even when `out` is also too
    // small.
    if (length > out.size()) {
      return Status(StatusCode::kTooLarge, "a chunk of " + std::to_string(length) +
                                               " bytes exceeds the destination of " + std::to_string(out.size()) +
                                               " bytes");
    }
    if (length > 0) std::memcpy(out.data(), chunk.data(), length);
  } catch (const std::bad_alloc&) {
    return Status(StatusCode::kOutOfMemory, "out of memory");
  }
  // Reached only on success, so each refusal above leaves the checker expecting the same frame.
  // The stored CRC serves here without hashing the chunk again.
  checker.advance(*header, stored_chunk_crc(frame, *header));
  return length;
}

// Takes the next frame's first bytes and checks its header and place, without moving the checker.
// Each header returned must be followed by one read_frame or list_frame, which consumes the rest
// of the frame and advances the checker; an empty optional is the proper end.
Result<std::optional<FrameHeaderInfo>> FrameReader::next() {
  if (std::optional<std::span<const std::uint8_t>> lent = in_.lend(head_.size())) {
    head_view_ = *lent;
    lent_ = true;
  } else {
    Result<std::size_t> got = read_up_to(in_, head_);
    if (!got) return got.status();
    head_view_ = std::span<const std::uint8_t>(head_.data(), *got);
    lent_ = false;
  }
  // Input may end here only between streams. With no frame read yet, empty input goes on to
  // peek_frame, which refuses it as not a stream.
  if (head_view_.empty() && checker_.frames() > 0) {
    if (Status end = checker_.finish(); !end) return end;
    return std::optional<FrameHeaderInfo>();
  }
  Result<FrameHeaderInfo> header = peek_frame(head_view_, number());
  if (!header) return header.status();
  if (Status s = checker_.check_place(*header); !s) return s;
  header_ = *header;
  return std::optional<FrameHeaderInfo>(header_);
}

// The returned span points either into the source's memory or into `buffer`, so it lasts no longer
// than they do.
Result<std::span<const std::uint8_t>> FrameReader::read_frame(ByteBuffer& buffer) {
  const std::size_t length = header_.frame_length;
  std::span<const std::uint8_t> frame;
  if (lent_) {
    // The rest of a lent frame follows its header in the source's memory, and the frame is
    // used where it lies; should a source lend it elsewhere, the two pieces are joined.
    const std::optional<std::span<const std::uint8_t>> rest = in_.lend(length - head_view_.size());
    if (!rest || head_view_.size() + rest->size() < length) return Status(StatusCode::kTruncated, "truncated");
    // Joined pieces need no copy and leave `buffer` untouched.
    if (rest->data() == head_view_.data() + head_view_.size()) {
      frame = std::span<const std::uint8_t>(head_view_.data(), length);
    } else {
      buffer.ensure(length);
      std::copy(head_view_.begin(), head_view_.end(), buffer.data());
      std::copy(rest->begin(), rest->end(), buffer.data() + head_view_.size());
      frame = std::span<const std::uint8_t>(buffer.data(), length);
    }
  } else {
    // The bytes already peeked go in first and count towards the length got.
    Result<std::size_t> got = read_into(in_, buffer, length, head_view_);
    if (!got) return got.status();
    if (*got < length) return Status(StatusCode::kTruncated, "truncated");
    frame = std::span<const std::uint8_t>(buffer.data(), length);
  }
  // The checker advances by the CRC the frame states, before the chunk is decoded; matching the
  // data against it is left to the decoding.
  checker_.advance(header_, stored_chunk_crc(frame, header_));
  return frame;
}

Status FrameReader::list_frame(FrameInfo& info) {
  const std::size_t skip = header_length(header_.version);
  // The peek may have taken bytes beyond the header; these are served first, then the source
  // carries on.
  PrefixedSource body(head_view_.subspan(skip), in_);
  info.number = number();
  info.version = header_.version;
  info.last = header_.last;
  info.position = header_.position;
  info.original_size = header_.chunk_length;
  info.stored_size = header_.frame_length;
  // `info` may be reused from frame to frame, so old segments are dropped.
  info.segments.clear();
  std::uint32_t chunk_crc = 0;
  const Status s = header_.version == v1::kFrameVersion ? v1::list_frame(body, header_, info.number, info, chunk_crc)
                                                        : list_frame_v2(body, header_, info.number, info, chunk_crc);
  // On failure `info` may be partly filled and the checker has not moved.
  if (!s) return s;
  checker_.advance(header_, chunk_crc);
  return {};
}

}  // namespace zarvin
