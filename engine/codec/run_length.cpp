// Run-length coder: literal runs copied whole, repeats written as one fill.
#include "engine/codec/run_length.h"

#include <algorithm>
#include <cstring>

namespace zarvin::codec {
namespace {

// The length of the run of src[i] starting at i, capped at the longest repeat.
std::size_t run_at(std::span<const std::uint8_t> src, std::size_t i) noexcept {
  const std::size_t end = std::min(src.size(), i + kRunLengthMaxRepeat);
  std::size_t j = i + 1;
  while (j < end && src[j] == src[i]) ++j;
  return j - i;
}

}  // namespace

std::optional<std::size_t> run_length_encode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept {
  std::size_t out = 0;
  std::size_t literal_start = 0;  // the literals not yet written are src[literal_start, i)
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
  std::size_t i = 0;
  while (i < src.size()) {
    const std::size_t run = run_at(src, i);
    if (run < kRunLengthMinRepeat) {
      i += run;
      continue;
    }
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
