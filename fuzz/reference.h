// Plain, obviously-correct models of the byte formats, written from their rules and
// not from the optimised code, so the targets can compare results byte for byte.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zarvin::fuzz::reference {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kMarker = 0xFF;

// Run-length decoding of either token layout; nullopt once the output would pass `limit`.
inline std::optional<Bytes> rle_decode(std::span<const std::uint8_t> src, bool count_first,
                                       std::size_t limit = SIZE_MAX) {
  Bytes out;
  std::size_t i = 0;
  while (i < src.size()) {
    if (src[i] == kMarker && i + 2 < src.size()) {
      const std::uint8_t value = count_first ? src[i + 2] : src[i + 1];
      const std::uint8_t count = count_first ? src[i + 1] : src[i + 2];
      if (out.size() + count > limit) return std::nullopt;
      out.insert(out.end(), count, value);
      i += 3;
    } else {
      if (out.size() + 1 > limit) return std::nullopt;
      out.push_back(src[i]);
      i += 1;
    }
  }
  return out;
}

// Run-length encoding: library layout [FF value count] writes a token for 0xFF or a
// run of 3+; stream layout [FF count value] likewise. Runs are capped at 255.
inline Bytes rle_encode(std::span<const std::uint8_t> src, bool count_first) {
  Bytes out;
  std::size_t i = 0;
  while (i < src.size()) {
    const std::uint8_t v = src[i];
    std::size_t count = 1;
    ++i;
    while (i < src.size() && src[i] == v && count < 255) {
      ++i;
      ++count;
    }
    if (v == kMarker || count >= 3) {
      out.push_back(kMarker);
      out.push_back(count_first ? static_cast<std::uint8_t>(count) : v);
      out.push_back(count_first ? v : static_cast<std::uint8_t>(count));
    } else {
      out.insert(out.end(), count, v);
    }
  }
  return out;
}

inline Bytes delta_encode(std::span<const std::uint8_t> src) {
  Bytes out(src.size());
  for (std::size_t i = 0; i < src.size(); ++i)
    out[i] = static_cast<std::uint8_t>(src[i] - (i == 0 ? 0 : src[i - 1]));
  return out;
}

inline Bytes delta_decode(std::span<const std::uint8_t> src) {
  Bytes out(src.size());
  for (std::size_t i = 0; i < src.size(); ++i)
    out[i] = static_cast<std::uint8_t>(src[i] + (i == 0 ? 0 : out[i - 1]));
  return out;
}

inline std::uint64_t checksum(std::span<const std::uint8_t> data) {
  std::uint64_t h = 0;
  for (std::uint8_t b : data) h = h * 33 + b;
  return h;
}

struct Inflated {
  Bytes bytes;       // what inflate produced, at most `limit` bytes
  bool ended = false;  // the gzip member ended properly (Z_STREAM_END)
};

// What one inflate call with Z_FINISH, window bits 31, produces into a buffer of
// `limit` bytes. The output is grown in steps, so a huge limit costs only what the
// stream really yields; the bytes and the end state equal those of a single call.
inline std::optional<Inflated> inflate_gzip(std::span<const std::uint8_t> src, std::size_t limit) {
  z_stream s{};
  if (inflateInit2(&s, 31) != Z_OK) return std::nullopt;
  Inflated result;
  s.next_in = const_cast<Bytef*>(src.data());
  s.avail_in = static_cast<uInt>(src.size());
  constexpr std::size_t kStep = 1 << 16;
  int rc = Z_OK;
  for (;;) {
    const std::size_t have = result.bytes.size();
    const std::size_t room = limit - have < kStep ? limit - have : kStep;
    result.bytes.resize(have + room);
    s.next_out = result.bytes.data() + have;
    s.avail_out = static_cast<uInt>(room);
    rc = inflate(&s, Z_NO_FLUSH);
    result.bytes.resize(have + (room - s.avail_out));
    if (rc != Z_OK) break;                     // end, error, or no progress possible
    if (s.avail_out != 0) break;              // input exhausted before the end
    if (result.bytes.size() == limit) {        // output space used up: only the trailer may follow
      std::uint8_t none = 0;
      s.next_out = &none;
      s.avail_out = 0;
      rc = inflate(&s, Z_FINISH);
      break;
    }
  }
  result.ended = rc == Z_STREAM_END;
  inflateEnd(&s);
  return result;
}

}  // namespace zarvin::fuzz::reference
