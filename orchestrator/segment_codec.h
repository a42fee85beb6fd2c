// The Zarvin side of the per-segment contest: one segment in, one payload out, and back.
// The same two names in every build; the phase-2 build replaces both with its pattern path.
#pragma once

#include <cstdint>
#include <span>

#include "compress/deflate_engine.h"

namespace zarvin {

// Encodes `input` (one segment, < 4 GiB) into `output`, whose size is the capacity handed
// to deflate. Result: the payload size, where a result equal to input.size() means a raw
// copy of the segment (the driver never keeps it as a Zarvin payload); 0 when deflate did
// not finish (output too small, as for a segment of a few bytes), a scratch buffer could
// not be allocated, or a raw copy would not fit output. Deflated payloads carry their
// outcome (segment_outcome.h). Phase-2 build: a high-entropy segment that follows a
// formula over its whole length becomes a pattern record of 7..22 bytes, a deflated
// result that does not shrink the segment becomes a raw copy, and the result is 0 only for
// an empty segment or a too-small output. Reads input only; thread-safe.
[[nodiscard]] std::size_t zarvin_compress_segment(std::span<const std::uint8_t> input,
                                                  std::span<std::uint8_t> output) noexcept;

// What a segment decoder wrote, and whether it stopped for want of memory (written 0).
struct SegmentDecode {
  std::size_t written = 0;
  bool out_of_memory = false;
};

// What the encoder did when it leaves the plain outcome's deflate to its caller.
struct ZarvinEncoding {
  std::size_t result = 0;  // as zarvin_compress_segment; 0 and output untouched when plain
  bool plain = false;      // the plain outcome was chosen and not deflated
};

// zarvin_compress_segment with `deflate` for every member, except that the plain outcome
// is only named: its member would be byte for byte deflate_member(deflate, input, output),
// which is the gzip worker's member, so a driver that has that member need not deflate it
// again (zarvin_finish_plain gives the result). Reads input only; thread-safe.
[[nodiscard]] ZarvinEncoding zarvin_encode_segment(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                                                   const DeflateSettings& deflate) noexcept;

// The result zarvin_compress_segment gives for a plain outcome whose member took
// `member_size` bytes (0: deflate did not finish) in an output of this size: the member
// size; in the phase-2 build a raw copy of `input` into `output` instead when the member
// does not shrink the segment. Writes output only for that raw copy.
[[nodiscard]] std::size_t zarvin_finish_plain(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                                              std::size_t member_size) noexcept;

// Decodes a Zarvin payload into `output`, whose size is the expected segment length.
// Result: the bytes written, never more than output.size(); 0 when the payload cannot be
// decoded (nothing meaningful in output). A result other than output.size() is a failed
// segment. Never reads past `payload`. Thread-safe.
[[nodiscard]] std::size_t zarvin_decompress_segment(std::span<const std::uint8_t> payload,
                                                    std::span<std::uint8_t> output) noexcept;

// zarvin_decompress_segment with the chosen inflate (the same result with every engine),
// telling a failure for want of scratch memory from a payload that does not decode.
[[nodiscard]] SegmentDecode zarvin_decode_segment(std::span<const std::uint8_t> payload, std::span<std::uint8_t> output,
                                                  DeflateEngine inflate) noexcept;

// The longest segment zarvin_decompress_segment can restore from `payload`, whatever the
// expected size: a package decoder refuses a larger claim before it makes room for it.
[[nodiscard]] std::uint64_t zarvin_segment_output_bound(std::span<const std::uint8_t> payload) noexcept;

}  // namespace zarvin
