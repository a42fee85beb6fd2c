// A plain model of the "ZRVN" container, from its rules: the header layout, each
// strategy's compression chain with its 2 x len scratch bounds and stored-copy fallback,
// and the inverse chains with their stage bounds. The container targets compare the
// library with it byte for byte.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fuzz/reference.h"

namespace zarvin::fuzz::container_model {

using Bytes = std::vector<std::uint8_t>;
using reference::delta_decode;
using reference::delta_encode;

inline constexpr std::size_t kHeader = 40;
inline constexpr std::uint32_t kMagic = 0x4E56525A;
inline constexpr std::uint32_t kPasses[] = {0, 4, 3, 3, 2};

struct Header {
  std::uint32_t magic, version;
  std::uint64_t original_size;
  std::uint32_t strategy, phase, passes, compressed_size;
  std::uint64_t checksum;
};

inline std::uint64_t load(std::span<const std::uint8_t> b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= std::uint64_t{b[at + i]} << (8 * i);
  return v;
}

inline Header read_header(std::span<const std::uint8_t> c) {
  return {static_cast<std::uint32_t>(load(c, 0, 4)),  static_cast<std::uint32_t>(load(c, 4, 4)),
          load(c, 8, 8),
          static_cast<std::uint32_t>(load(c, 16, 4)), static_cast<std::uint32_t>(load(c, 20, 4)),
          static_cast<std::uint32_t>(load(c, 24, 4)), static_cast<std::uint32_t>(load(c, 28, 4)),
          load(c, 32, 8)};
}

inline std::optional<Bytes> rle_decode(std::span<const std::uint8_t> src, std::uint64_t limit) {
  return reference::rle_decode(src, /*count_first=*/false, limit);
}

inline std::uint64_t twice(std::uint64_t n) { return n > UINT64_MAX / 2 ? UINT64_MAX : 2 * n; }

// The decoder's result for `container`: the restored bytes, or nullopt where it must fail.
inline std::optional<Bytes> decode(std::span<const std::uint8_t> container) {
  if (container.size() < kHeader) return std::nullopt;
  const Header h = read_header(container);
  if (h.magic != kMagic) return std::nullopt;
  if (h.compressed_size > container.size() - kHeader) return std::nullopt;
  const auto payload = container.subspan(kHeader, h.compressed_size);
  const std::uint64_t want = h.original_size;
  // zlib takes 32-bit capacities: a larger one is capped.
  const std::uint64_t inflate_room = twice(want) > 0xFFFFFFFFu ? 0xFFFFFFFFu : twice(want);
  Bytes out;
  switch (h.strategy) {
    case 0:
      if (payload.size() != want) return std::nullopt;
      out.assign(payload.begin(), payload.end());
      break;
    case 1: {
      const auto s1 = rle_decode(payload, twice(want));
      if (!s1) return std::nullopt;
      const auto s2 = rle_decode(delta_decode(*s1), twice(want));
      if (!s2 || s2->size() != want) return std::nullopt;
      out = delta_decode(*s2);
      break;
    }
    case 2: {
      const auto s1 = rle_decode(payload, twice(want));
      if (!s1) return std::nullopt;
      const auto s2 = rle_decode(delta_decode(*s1), want);
      if (!s2 || s2->size() != want) return std::nullopt;
      out = *s2;
      break;
    }
    case 3: {
      const auto s1 = reference::inflate_gzip(payload, inflate_room);
      if (!s1) return std::nullopt;
      const auto s2 = rle_decode(s1->bytes, twice(want));
      if (!s2 || s2->size() != want) return std::nullopt;
      out = delta_decode(*s2);
      break;
    }
    default: {
      const auto s1 = reference::inflate_gzip(payload, inflate_room);
      if (!s1 || s1->bytes.size() != want) return std::nullopt;
      out = delta_decode(s1->bytes);
      break;
    }
  }
  if (reference::checksum(out) != h.checksum) return std::nullopt;
  return out;
}

// gzip_compress of the library: one deflate call into `room` bytes, the bytes produced.
inline Bytes gzip_cut(std::span<const std::uint8_t> src, std::size_t room) {
  z_stream s{};
  Bytes out(room == 0 ? 1 : room);
  if (deflateInit2(&s, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  s.next_in = const_cast<Bytef*>(src.data());
  s.avail_in = static_cast<uInt>(src.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(room);
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// The candidate payload of `strategy`'s chain, or nullopt when an RLE stage outgrows its
// 2 x len scratch buffer.
inline std::optional<Bytes> chain(std::uint32_t strategy, std::span<const std::uint8_t> data) {
  const std::size_t room = 2 * data.size();
  auto rle = [room](std::span<const std::uint8_t> in) -> std::optional<Bytes> {
    Bytes r = reference::rle_encode(in, /*count_first=*/false);
    if (r.size() > room) return std::nullopt;
    return r;
  };
  switch (strategy) {
    case 0:
      return Bytes(data.begin(), data.end());
    case 1: {
      const auto b = rle(delta_encode(data));
      if (!b || b->empty()) return b;
      return rle(delta_encode(*b));
    }
    case 2: {
      const auto a = rle(data);
      if (!a || a->empty()) return a;
      return rle(delta_encode(*a));
    }
    case 3: {
      const auto b = rle(delta_encode(data));
      if (!b) return std::nullopt;
      return gzip_cut(*b, room);
    }
    default:
      return gzip_cut(delta_encode(data), room);
  }
}

// Whether a chain's candidate of `payload` bytes is kept for `len` input bytes.
inline bool keeps(std::size_t payload, std::size_t len, bool baseline) {
  if (baseline) return payload < len;
  return !(static_cast<float>(payload) > static_cast<float>(len) * 1.02f);
}

}  // namespace zarvin::fuzz::container_model
