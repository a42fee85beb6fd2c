// The Zarvin side of the per-segment contest: one segment in, one payload out, and back.
// The same two names in every build; the phase-2 build replaces both with its pattern path.
#pragma once

#include <cstdint>
#include <span>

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

// Decodes a Zarvin payload into `output`, whose size is the expected segment length.
// Result: the bytes written, never more than output.size(); 0 when the payload cannot be
// decoded (nothing meaningful in output). A result other than output.size() is a failed
// segment. Never reads past `payload`. Thread-safe.
[[nodiscard]] std::size_t zarvin_decompress_segment(std::span<const std::uint8_t> payload,
                                                    std::span<std::uint8_t> output) noexcept;

// The longest segment zarvin_decompress_segment can restore from `payload`, whatever the
// expected size: a package decoder refuses a larger claim before it makes room for it.
[[nodiscard]] std::uint64_t zarvin_segment_output_bound(std::span<const std::uint8_t> payload) noexcept;

}  // namespace zarvin
