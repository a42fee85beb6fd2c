// The Zarvin side of the per-segment contest: one segment in, one payload out, and back,
// configured at run time by SegmentCodecOptions (segment_options.h).
#pragma once

#include <cstdint>
#include <span>

#include "compress/deflate_engine.h"
#include "orchestrator/segment_options.h"

namespace zarvin {

// What an encoder made of a segment. The package does not store it (its layout is fixed):
// the encoder names it, and zarvin_payload_kind tells it from a payload's bytes.
enum class ZarvinPayload : std::uint8_t {
  kNone,      // nothing: deflate did not finish, memory ran out, or a raw copy did not fit (result 0)
  kRawCopy,   // the segment as it is (result: its length); the driver never keeps it as a Zarvin payload
  kPlain,     // a gzip member of the segment without an outcome mark: the gzip worker's member
  kDeltaRle,  // marked gzip members of a chain of transforms (segment_outcome.h)
  kRle,
  kDelta,
  kRecord,  // a pattern record of 7..22 bytes (pattern stage only)
};

struct ZarvinEncoding {
  std::size_t result = 0;  // as zarvin_compress_segment
  ZarvinPayload kind = ZarvinPayload::kNone;
  // zarvin_encode_segment_leaving_plain only: the plain outcome was chosen and not deflated
  // (result 0, output untouched); zarvin_finish_plain gives the encoding.
  bool plain_left = false;
};

// Encodes `input` (one segment, < 4 GiB) into `output`, whose size is the capacity handed
// to deflate. Result: the payload size, where a result equal to input.size() is a raw copy
// of the segment; 0 when deflate did not finish (output too small, as for a segment of a
// few bytes), a scratch buffer could not be allocated, or a raw copy would not fit output.
// With the pattern stage, a high-entropy segment that a formula regenerates over its whole
// length becomes a pattern record of 7..22 bytes, a deflated result that does not shrink the
// segment becomes a raw copy, and the result is 0 only for an empty segment or a too-small
// output. REQUIRES: valid_segment_codec_options(options). Reads input only; thread-safe.
[[nodiscard]] std::size_t zarvin_compress_segment(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                                                  const SegmentCodecOptions& options) noexcept;

// zarvin_compress_segment with `deflate` for every member, naming what the payload is.
[[nodiscard]] ZarvinEncoding zarvin_encode_segment(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                                                   const SegmentCodecOptions& options,
                                                   const DeflateSettings& deflate = kZlibExactDeflate) noexcept;

// zarvin_encode_segment, except that the plain outcome is only named (plain_left): its member
// would be byte for byte deflate_member(deflate, input, output), which is the gzip worker's
// member, so a driver that has that member need not deflate it again.
[[nodiscard]] ZarvinEncoding zarvin_encode_segment_leaving_plain(std::span<const std::uint8_t> input,
                                                                 std::span<std::uint8_t> output,
                                                                 const SegmentCodecOptions& options,
                                                                 const DeflateSettings& deflate) noexcept;

// The encoding of a plain outcome whose member took `member_size` bytes (0: deflate did not
// finish) in an output of this size: the member (kNone when 0); with the pattern stage a raw
// copy of `input` into `output` instead when the member does not shrink the segment. Writes
// output only for that raw copy.
[[nodiscard]] ZarvinEncoding zarvin_finish_plain(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                                                 std::size_t member_size, const SegmentCodecOptions& options) noexcept;

// What a Zarvin payload's bytes say it is: kRecord (pattern stage only: 7 bytes or more, a
// pattern type code first), a marked chain, kPlain (any other gzip member), or kRawCopy (no
// gzip member: the segment itself). Reads at most the gzip header. Pure.
[[nodiscard]] ZarvinPayload zarvin_payload_kind(std::span<const std::uint8_t> payload,
                                                const SegmentCodecOptions& options) noexcept;

// What a segment decoder wrote, and whether it stopped for want of memory (written 0).
struct SegmentDecode {
  std::size_t written = 0;
  bool out_of_memory = false;
};

// Decodes a Zarvin payload into `output`, whose size is the expected segment length.
// Result: the bytes written, never more than output.size(); 0 when the payload cannot be
// decoded (nothing meaningful in output). A result other than output.size() is a failed
// segment. Only the pattern stage reads pattern records. Never reads past `payload`.
// Thread-safe.
[[nodiscard]] std::size_t zarvin_decompress_segment(std::span<const std::uint8_t> payload,
                                                    std::span<std::uint8_t> output,
                                                    const SegmentCodecOptions& options) noexcept;

// zarvin_decompress_segment with the chosen inflate (the same result with every engine),
// telling a failure for want of scratch memory from a payload that does not decode.
[[nodiscard]] SegmentDecode zarvin_decode_segment(std::span<const std::uint8_t> payload, std::span<std::uint8_t> output,
                                                  DeflateEngine inflate, const SegmentCodecOptions& options) noexcept;

// The longest segment zarvin_decompress_segment can restore from `payload`, whatever the
// expected size: a package decoder refuses a larger claim before it makes room for it.
[[nodiscard]] std::uint64_t zarvin_segment_output_bound(std::span<const std::uint8_t> payload,
                                                        const SegmentCodecOptions& options) noexcept;

}  // namespace zarvin
