// The run-length coder behind both token layouts. Internal to compress/: callers
// use the named pairs in rle_library.h or rle_stream.h.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "compress/rle_format.h"

namespace zarvin::rle_detail {

inline std::uint64_t load64(const std::uint8_t* p) noexcept {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Nonzero when some byte lane of `w` is zero (exact for presence, not position).
inline std::uint64_t has_zero_byte(std::uint64_t w) noexcept {
  return (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
}

// Length of the run of `v` starting at `from`, not past `limit`.
inline std::size_t run_end(const std::uint8_t* s, std::size_t from, std::size_t limit, std::uint8_t v) noexcept {
  const std::uint64_t pattern = 0x0101010101010101ull * v;
  std::size_t j = from;
  while (j + 8 <= limit) {
    const std::uint64_t diff = load64(s + j) ^ pattern;
    if (diff != 0) return j + (std::countr_zero(diff) >> 3);
    j += 8;
  }
  while (j < limit && s[j] == v) ++j;
  return j;
}

// Writes `count` copies of `v` at d, and nothing past d + count.
inline void fill_run(std::uint8_t* d, std::uint8_t v, std::size_t count) noexcept {
#if defined(__SSE2__)
  // Runs are up to 255 bytes: whole 16-byte stores and one overlapping store for the rest,
  // without the size dispatch of a general memset.
  if (count >= 16) {
    const __m128i x = _mm_set1_epi8(static_cast<char>(v));
    std::size_t k = 0;
    for (; k + 16 <= count; k += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), x);
    if (k < count) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + count - 16), x);
    return;
  }
#endif
  std::memset(d, v, count);
}

template <TokenLayout kLayout>
std::optional<std::size_t> encode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept {
  const std::uint8_t* s = src.data();
  std::uint8_t* d = dst.data();
  const std::size_t n = src.size();
  const std::size_t cap = dst.size();
  std::size_t i = 0;
  std::size_t o = 0;
  while (i < n) {
    // A byte that is no marker and differs from its successor is a literal. Sixteen (or
    // eight) bytes at a time: copy those before the first marker or equal pair, then code
    // the item there on its own.
#if defined(__SSE2__)
    if (i + 17 <= n && o + 16 <= cap) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
      const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(kRunMarker))),
                                        _mm_cmpeq_epi8(x, y));
      const unsigned flags = static_cast<unsigned>(_mm_movemask_epi8(hits));
      if (flags == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + o), x);
        i += 16;
        o += 16;
        continue;
      }
      const std::size_t literals = static_cast<std::size_t>(std::countr_zero(flags));
      for (std::size_t k = 0; k < literals; ++k) d[o + k] = s[i + k];
      i += literals;
      o += literals;
    } else
#endif
    if (i + 9 <= n && o + 8 <= cap) {  // the lowest flag of has_zero_byte is exact
      const std::uint64_t x = load64(s + i);
      const std::uint64_t y = load64(s + i + 1);
      const std::uint64_t flags = has_zero_byte(~x) | has_zero_byte(x ^ y);
      if (flags == 0) {
        std::memcpy(d + o, &x, 8);
        i += 8;
        o += 8;
        continue;
      }
      const std::size_t literals = static_cast<std::size_t>(std::countr_zero(flags)) >> 3;
      for (std::size_t k = 0; k < literals; ++k) d[o + k] = s[i + k];
      i += literals;
      o += literals;
    }
    const std::uint8_t v = s[i];
    const std::size_t limit = n - i > kMaxRun ? i + kMaxRun : n;
    const std::size_t j = run_end(s, i + 1, limit, v);
    const std::size_t count = j - i;
    if (v == kRunMarker || count >= kMinTokenRun) {
      if (cap - o < kTokenSize) return std::nullopt;
      d[o] = kRunMarker;
      if constexpr (kLayout == TokenLayout::kValueThenCount) {
        d[o + 1] = v;
        d[o + 2] = static_cast<std::uint8_t>(count);
      } else {
        d[o + 1] = static_cast<std::uint8_t>(count);
        d[o + 2] = v;
      }
      o += kTokenSize;
    } else {
      if (cap - o < count) return std::nullopt;
      d[o] = v;
      if (count == 2) d[o + 1] = v;
      o += count;
    }
    i = j;
  }
  return o;
}

template <TokenLayout kLayout>
std::optional<std::size_t> decode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept {
  const std::uint8_t* s = src.data();
  std::uint8_t* d = dst.data();
  const std::size_t n = src.size();
  const std::size_t cap = dst.size();
  std::size_t i = 0;
  std::size_t o = 0;
  while (i < n) {
    if (s[i] == kRunMarker) {
      if (n - i > 2) {
        std::uint8_t value, count;
        if constexpr (kLayout == TokenLayout::kValueThenCount) {
          value = s[i + 1];
          count = s[i + 2];
        } else {
          count = s[i + 1];
          value = s[i + 2];
        }
        if (cap - o < count) return std::nullopt;
        // An empty destination may have no storage at all: a count-0 token must not touch it.
        if (count != 0) fill_run(d + o, value, count);
        o += count;
        i += kTokenSize;
        continue;
      }
      // A marker with fewer than two bytes behind it, and those bytes, are literals.
      const std::size_t rest = n - i;
      if (cap - o < rest) return std::nullopt;
      std::memcpy(d + o, s + i, rest);
      return o + rest;
    }
    const void* marker = std::memchr(s + i, kRunMarker, n - i);
    const std::size_t end = marker ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(marker) - s) : n;
    const std::size_t len = end - i;
    if (cap - o < len) return std::nullopt;
    std::memcpy(d + o, s + i, len);
    o += len;
    i = end;
  }
  return o;
}

// The length decode() gives for `src` with unlimited room, without writing anything.
template <TokenLayout kLayout>
std::size_t decoded_size(std::span<const std::uint8_t> src) noexcept {
  const std::uint8_t* s = src.data();
  const std::size_t n = src.size();
  std::size_t i = 0;
  std::size_t total = 0;
  while (i < n) {
    if (s[i] == kRunMarker) {
      if (n - i <= 2) return total + (n - i);
      total += kLayout == TokenLayout::kValueThenCount ? s[i + 2] : s[i + 1];
      i += kTokenSize;
      continue;
    }
    const void* marker = std::memchr(s + i, kRunMarker, n - i);
    const std::size_t end = marker ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(marker) - s) : n;
    total += end - i;
    i = end;
  }
  return total;
}

}  // namespace zarvin::rle_detail
