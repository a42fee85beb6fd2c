// Run-length coding of a segment: a sequence of tokens, each a control byte c and its bytes:
//   c < 0x80   a literal run: the c + 1 bytes that follow (1..128)
//   c >= 0x80  a repeat: the one byte that follows, c - 0x80 + 3 times (3..130)
// The decoder takes the segment's length from its caller and refuses any stream that does
// not restore exactly that many bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "common/status.h"

namespace zarvin::codec {

inline constexpr std::size_t kRunLengthMaxLiteral = 128;
inline constexpr std::size_t kRunLengthMinRepeat = 3;
inline constexpr std::size_t kRunLengthMaxRepeat = 130;
inline constexpr std::uint8_t kRunLengthRepeatFlag = 0x80;

// Encodes `src` into dst. Returns the bytes written, or nullopt when they do not fit dst
// (a caller offering src.size() bytes learns whether run-length coding shrinks the segment).
// Never writes past dst. REQUIRES: no overlap.
[[nodiscard]] std::optional<std::size_t> run_length_encode(std::span<const std::uint8_t> src,
                                                           std::span<std::uint8_t> dst) noexcept;

// Decodes `src` into dst, which it must fill exactly. Refuses a token cut short (kTruncated)
// and a stream that restores more or fewer than dst.size() bytes (kCorrupt), with the reason.
// Never reads past src nor writes past dst. REQUIRES: no overlap.
[[nodiscard]] Status run_length_decode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst);

}  // namespace zarvin::codec
