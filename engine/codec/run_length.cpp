// Run-length coder: literal runs copied whole, repeats written as one fill. The encoder
// finds the next repeat 16 positions at a time with SSE2 (three equal bytes in a row: byte
// i against i + 1 and i + 2), which is where the byte-by-byte scan would stop too.
#include "engine/codec/run_length.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zarvin::codec {
namespace {

// The length of the run of src[i] starting at i, capped at the longest repeat.
std::size_t run_at(std::span<const std::uint8_t> src, std::size_t i) noexcept {
  const std::size_t end = std::min(src.size(), i + kRunLengthMaxRepeat);
  std::size_t j = i + 1;
  while (j < end && src[j] == src[i]) ++j;
  return j - i;
}

// The first position at or after i where kRunLengthMinRepeat equal bytes start, or
// src.size(). A scan that steps by one or two bytes over shorter runs stops there as well:
// it cannot step over the start of three equal bytes.
std::size_t next_repeat(std::span<const std::uint8_t> src, std::size_t i) noexcept {
  static_assert(kRunLengthMinRepeat == 3);
  const std::size_t n = src.size();
#if defined(__SSE2__)
  for (; i + 18 <= n; i += 16) {
    const std::uint8_t* at = src.data() + i;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2));
    const unsigned starts = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(b, c))));
    if (starts != 0) return i + static_cast<std::size_t>(std::countr_zero(starts));
  }
#endif
  for (; i + 2 < n; ++i) {
    if (src[i] == src[i + 1] && src[i] == src[i + 2]) return i;
  }
  return n;
}

}  // namespace

std::optional<std::size_t> run_length_encode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept {
  std::size_t out = 0;
  std::size_t literal_start = 0;  // the literals not yet written start here
  auto flush_literals = [&](std::size_t end) noexcept -> bool {
    while (literal_start < end) {
      const std::size_t count = std::min(end - literal_start, kRunLengthMaxLiteral);
      if (dst.size() - out < count + 1) return false;
      dst[out++] = static_cast<std::uint8_t>(count - 1);
      std::memcpy(dst.data() + out, src.data() + literal_start, count);
      out += count;
      literal_start += count;
    }
    return true;
  };
  for (std::size_t i = next_repeat(src, 0); i < src.size(); i = next_repeat(src, i)) {
    const std::size_t run = run_at(src, i);  // kRunLengthMinRepeat or more
    if (!flush_literals(i)) return std::nullopt;
    if (dst.size() - out < 2) return std::nullopt;
    dst[out++] = static_cast<std::uint8_t>(kRunLengthRepeatFlag + (run - kRunLengthMinRepeat));
    dst[out++] = src[i];
    i += run;
    literal_start = i;
  }
  if (!flush_literals(src.size())) return std::nullopt;
  return out;
}

Status run_length_decode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) {
  std::size_t in = 0;
  std::size_t out = 0;
  while (in < src.size()) {
    const std::uint8_t c = src[in++];
    const bool repeat = c >= kRunLengthRepeatFlag;
    const std::size_t count = repeat ? c - kRunLengthRepeatFlag + kRunLengthMinRepeat : std::size_t{c} + 1;
    const std::size_t needs = repeat ? 1 : count;
    if (src.size() - in < needs) return {StatusCode::kTruncated, "run-length stream: a token is cut short"};
    if (dst.size() - out < count) return {StatusCode::kCorrupt, "run-length stream: restores more bytes than the segment holds"};
    if (repeat) {
      std::memset(dst.data() + out, src[in], count);
    } else {
      std::memcpy(dst.data() + out, src.data() + in, count);
    }
    in += needs;
    out += count;
  }
  if (out != dst.size()) return {StatusCode::kCorrupt, "run-length stream: restores fewer bytes than the segment holds"};
  return {};
}

}  // namespace zarvin::codec
