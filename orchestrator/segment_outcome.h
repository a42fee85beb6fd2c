// Which chain of transforms made a deflated Zarvin payload, and how the payload says so.
//
// A deflated payload stays a standard gzip member (RFC 1952). A transformed outcome is
// recorded in the OS byte of the member's header (offset 9), with values that RFC 1952
// assigns to no operating system; deflate data and length are unchanged, so every size
// stays what it would be without the mark. The plain outcome keeps zlib's own header:
// its member is byte for byte the gzip worker's, and a tie still goes to gzip.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "compress/deflate_wrappers.h"

namespace zarvin {

enum class SegmentOutcome {
  kPlain,     // deflate of the segment
  kDeltaRle,  // deflate of the stream-RLE coding of the delta coding
  kRle,       // deflate of the stream-RLE coding
  kDelta,     // deflate of the delta coding
};

// Any two of these, and each of them and zlib's own 3, differ in at least two bits, so a
// single flipped bit never turns one outcome into another.
inline constexpr int kMarkDeltaRle = 0xD1;
inline constexpr int kMarkRle = 0xD2;
inline constexpr int kMarkDelta = 0xD4;

// The OS byte to write for `outcome` (kGzipDefaultOsCode: zlib's own for plain).
[[nodiscard]] constexpr int outcome_os_code(SegmentOutcome outcome) noexcept {
  switch (outcome) {
    case SegmentOutcome::kDeltaRle: return kMarkDeltaRle;
    case SegmentOutcome::kRle: return kMarkRle;
    case SegmentOutcome::kDelta: return kMarkDelta;
    case SegmentOutcome::kPlain: break;
  }
  return kGzipDefaultOsCode;
}

// The transformed outcome a gzip member is marked with, or nullopt for a member without a
// mark (or bytes too short to have a header). Reads only the OS byte.
[[nodiscard]] constexpr std::optional<SegmentOutcome> marked_outcome(std::span<const std::uint8_t> member) noexcept {
  if (member.size() < kGzipHeaderSize) return std::nullopt;
  switch (member[kGzipOsOffset]) {
    case kMarkDeltaRle: return SegmentOutcome::kDeltaRle;
    case kMarkRle: return SegmentOutcome::kRle;
    case kMarkDelta: return SegmentOutcome::kDelta;
    default: return std::nullopt;
  }
}

}  // namespace zarvin
