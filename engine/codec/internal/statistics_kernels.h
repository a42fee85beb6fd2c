// The counting kernels of the segment statistics: the bit widths of a predictor's residuals
// under every shift, the bytes that repeat at each record length, and the byte planes of
// residuals under a few rotations. Where the statistics use a faster form (vectors across
// pieces, one pass for several lags, one count for several rotations), the value-by-value
// form stays beside it as its model: both give the same integers, so the choice a sample
// makes does not depend on which ran.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/codec/internal/word_planes.h"
#include "engine/codec/predicted_planes.h"
#include "engine/codec/segment_statistics.h"

#if defined(__SSE2__)
#include "engine/codec/internal/plane_vectors.h"
#endif

namespace zarvin::codec::statistics_kernels {

using ByteCounts = std::array<std::uint32_t, 256>;

// Shifts are measured 0 .. kMaxPredictorShift.
inline constexpr std::size_t kShifts = kMaxPredictorShift + 1;
// [sh]: the sum of the bit widths of zigzag-mapped residuals against the prediction of shift sh.
using WidthSums = std::array<std::uint64_t, kShifts>;

// Adds to width_sum the widths of the m little-endian W values at d, in `channels` (1 or 2)
// channels whose predictions start at 0, for every shift at once.
template <typename W>
void add_widths(const std::uint8_t* d, std::size_t m, std::size_t channels, WidthSums& width_sum) noexcept {
  W prediction[2][kShifts] = {};
  for (std::size_t v = 0; v < m; ++v) {
    const W w = word_planes::load_word<W>(d + v * sizeof(W));
    W* p = prediction[channels == 2 ? v % 2 : 0];
    for (std::size_t sh = 0; sh < kShifts; ++sh) {
      const W r = static_cast<W>(w - p[sh]);
      width_sum[sh] += static_cast<std::uint64_t>(std::bit_width(zigzag(r)));
      p[sh] = next_prediction(p[sh], r, v < channels ? 0u : static_cast<unsigned>(sh));
    }
  }
}

#if defined(__SSE2__)

// The lane operations of add_widths_by_lanes, for lanes of 16 and 32 bits: the plane
// kernels' own, and the zigzag map, the bit width and the transpose of a piece to a lane.
template <typename W>
struct WidthLanes;

template <>
struct WidthLanes<std::uint16_t> : plane_vectors::Lanes<std::uint16_t> {
  static __m128i zigzag(__m128i r) noexcept { return _mm_xor_si128(add(r, r), sign(r)); }
  // The bit width of each lane: the exponent of the lane as a float (exact below 2^24) less
  // its bias, 0 for 0.
  static __m128i width(__m128i z) noexcept {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_srli_epi32(_mm_castps_si128(_mm_cvtepi32_ps(_mm_unpacklo_epi16(z, zero))), 23);
    const __m128i high = _mm_srli_epi32(_mm_castps_si128(_mm_cvtepi32_ps(_mm_unpackhi_epi16(z, zero))), 23);
    return _mm_subs_epu16(_mm_packs_epi32(low, high), _mm_set1_epi16(126));
  }
  // rows[k]: 8 values of piece k; out[j]: value j of every piece.
  static void transpose(const __m128i* rows, __m128i* out) noexcept {
    __m128i pairs[8];  // values 4i .. 4i + 3 of pieces 2k and 2k + 1, interleaved
    for (std::size_t k = 0; k < 4; ++k) {
      pairs[2 * k] = _mm_unpacklo_epi16(rows[2 * k], rows[2 * k + 1]);
      pairs[2 * k + 1] = _mm_unpackhi_epi16(rows[2 * k], rows[2 * k + 1]);
    }
    __m128i quads[8];  // values 2i and 2i + 1 of pieces 0-3 (quads[i]) and 4-7 (quads[4 + i])
    for (std::size_t h = 0; h < 2; ++h) {
      const __m128i* q = pairs + 4 * h;
      quads[4 * h + 0] = _mm_unpacklo_epi32(q[0], q[2]);
      quads[4 * h + 1] = _mm_unpackhi_epi32(q[0], q[2]);
      quads[4 * h + 2] = _mm_unpacklo_epi32(q[1], q[3]);
      quads[4 * h + 3] = _mm_unpackhi_epi32(q[1], q[3]);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      out[2 * i] = _mm_unpacklo_epi64(quads[i], quads[4 + i]);
      out[2 * i + 1] = _mm_unpackhi_epi64(quads[i], quads[4 + i]);
    }
  }
};

template <>
struct WidthLanes<std::uint32_t> : plane_vectors::Lanes<std::uint32_t> {
  static __m128i zigzag(__m128i r) noexcept { return _mm_xor_si128(add(r, r), sign(r)); }
  // As for 16 bits, of the upper half where it is not 0 (16 more), else of the lower.
  static __m128i width(__m128i z) noexcept {
    const __m128i high = _mm_srli_epi32(z, 16);
    const __m128i low_only = _mm_cmpeq_epi32(high, _mm_setzero_si128());
    const __m128i half = _mm_or_si128(_mm_and_si128(low_only, z), _mm_andnot_si128(low_only, high));
    const __m128i exponent = _mm_srli_epi32(_mm_castps_si128(_mm_cvtepi32_ps(half)), 23);
    // exponent < 2^16: a 16-bit saturating subtraction leaves the upper halves 0
    return _mm_add_epi32(_mm_subs_epu16(exponent, _mm_set1_epi32(126)), _mm_andnot_si128(low_only, _mm_set1_epi32(16)));
  }
  static void transpose(const __m128i* rows, __m128i* out) noexcept {
    const __m128i a = _mm_unpacklo_epi32(rows[0], rows[1]);
    const __m128i b = _mm_unpackhi_epi32(rows[0], rows[1]);
    const __m128i c = _mm_unpacklo_epi32(rows[2], rows[3]);
    const __m128i d = _mm_unpackhi_epi32(rows[2], rows[3]);
    out[0] = _mm_unpacklo_epi64(a, c);
    out[1] = _mm_unpackhi_epi64(a, c);
    out[2] = _mm_unpacklo_epi64(b, d);
    out[3] = _mm_unpackhi_epi64(b, d);
  }
};

// Values [begin, end) of a block in C channels under one shift, the predictions and the
// lanes' width sums carried in p and widths.
template <typename W, std::size_t C, bool Smoothed>
void add_block_widths(const __m128i* values, std::size_t begin, std::size_t end, unsigned shift, __m128i* p,
                      __m128i& widths) noexcept {
  using L = WidthLanes<W>;
  const __m128i by_shift = _mm_cvtsi32_si128(static_cast<int>(shift));
  const __m128i by_half = _mm_cvtsi32_si128(static_cast<int>(shift) - 1);
  const __m128i one = L::one();
  for (std::size_t t = begin; t < end; t += C) {
    for (std::size_t c = 0; c < C; ++c) {
      const __m128i w = values[t + c];
      const __m128i r = L::sub(w, p[c]);
      widths = L::add(widths, L::width(L::zigzag(r)));
      if constexpr (Smoothed) {
        // next_prediction, p + (r >> shift) first and the rounding bit added last
        p[c] = L::add(L::add(p[c], L::sra(r, by_shift)), _mm_and_si128(L::srl(r, by_half), one));
      } else {
        p[c] = w;
      }
    }
  }
}

// add_widths of `count` pieces of m values at once (W of 2 or 4 bytes, count at most
// 16 / sizeof(W)), a piece to a lane: the serial recurrence of each shift runs for all of
// them in one vector. REQUIRES: m a multiple of 16 / sizeof(W).
template <typename W>
void add_widths_by_lanes(const std::uint8_t* const* pieces, std::size_t count, std::size_t m, std::size_t channels,
                         WidthSums& width_sum) noexcept {
  using L = WidthLanes<W>;
  constexpr std::size_t K = sizeof(W);
  constexpr std::size_t kLanesOfW = 16 / K;
  // Values are taken in blocks, each transposed once and then read for every shift; a
  // block's widths fit a lane (256 * 16 < 2^16).
  constexpr std::size_t kBlock = 256;
  const std::uint8_t* piece[kLanesOfW];
  for (std::size_t k = 0; k < kLanesOfW; ++k) piece[k] = pieces[k < count ? k : 0];  // spare lanes: not summed
  __m128i prediction[kShifts][2];
  for (auto& p : prediction) p[0] = p[1] = _mm_setzero_si128();
  std::array<std::array<std::uint64_t, kLanesOfW>, kShifts> lane_sums{};
  alignas(16) __m128i values[kBlock];
  for (std::size_t v0 = 0; v0 < m; v0 += kBlock) {
    const std::size_t end = std::min(kBlock, m - v0);
    for (std::size_t t = 0; t < end; t += kLanesOfW) {
      __m128i rows[kLanesOfW];
      for (std::size_t k = 0; k < kLanesOfW; ++k) {
        rows[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(piece[k] + (v0 + t) * K));
      }
      L::transpose(rows, values + t);
    }
    for (std::size_t sh = 0; sh < kShifts; ++sh) {
      __m128i* p = prediction[sh];
      __m128i widths = _mm_setzero_si128();
      std::size_t begin = 0;
      if (v0 == 0) {
        // Each channel's first value: its residual against 0, then the prediction is the value.
        if (channels == 2) {
          add_block_widths<W, 2, false>(values, 0, 2, 0, p, widths);
        } else {
          add_block_widths<W, 1, false>(values, 0, 1, 0, p, widths);
        }
        begin = channels;
      }
      if (sh == 0 && channels == 2) {
        add_block_widths<W, 2, false>(values, begin, end, 0, p, widths);
      } else if (sh == 0) {
        add_block_widths<W, 1, false>(values, begin, end, 0, p, widths);
      } else if (channels == 2) {
        add_block_widths<W, 2, true>(values, begin, end, static_cast<unsigned>(sh), p, widths);
      } else {
        add_block_widths<W, 1, true>(values, begin, end, static_cast<unsigned>(sh), p, widths);
      }
      alignas(16) W lane[kLanesOfW];
      _mm_store_si128(reinterpret_cast<__m128i*>(lane), widths);
      for (std::size_t k = 0; k < kLanesOfW; ++k) lane_sums[sh][k] += lane[k];
    }
  }
  for (std::size_t sh = 0; sh < kShifts; ++sh) {
    for (std::size_t k = 0; k < count; ++k) width_sum[sh] += lane_sums[sh][k];
  }
}

#endif

// [lag] for lag 2 .. kMaxRecordStride: positions whose byte equals the byte lag before it.
using RepeatCounts = std::array<std::size_t, kMaxRecordStride + 1>;

// Adds to equal the positions i in [begin, n) with d[i] == d[i - lag], for every lag.
// REQUIRES: begin >= kMaxRecordStride.
inline void add_repeats(const std::uint8_t* d, std::size_t begin, std::size_t n, RepeatCounts& equal) noexcept {
  for (std::size_t i = begin; i < n; ++i) {
    for (std::size_t lag = 2; lag <= kMaxRecordStride; ++lag) equal[lag] += d[i] == d[i - lag];
  }
}

// add_repeats from kMaxRecordStride to n, sixteen positions at a time (SSE2): nine lags
// against one load of the positions, each lag's matches summed in 8-bit lanes (the all-ones
// of each match subtracted) for up to 255 rows before they are added up.
inline void add_repeats_by_vectors(const std::uint8_t* d, std::size_t n, RepeatCounts& equal) noexcept {
  std::size_t i = kMaxRecordStride;
#if defined(__SSE2__)
  constexpr std::size_t kGroup = 9;
  static_assert((kMaxRecordStride - 1) % kGroup == 0);
  const std::size_t rows = n > i ? (n - i) / 16 : 0;
  for (std::size_t first = 2; first <= kMaxRecordStride; first += kGroup) {
    for (std::size_t r0 = 0; r0 < rows; r0 += 255) {
      const std::size_t r1 = std::min(rows, r0 + 255);
      __m128i sums[kGroup];
      for (__m128i& x : sums) x = _mm_setzero_si128();
      for (std::size_t r = r0; r < r1; ++r) {
        const std::uint8_t* at = d + i + 16 * r;
        const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        for (std::size_t g = 0; g < kGroup; ++g) {
          const __m128i then = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - first - g));
          sums[g] = _mm_sub_epi8(sums[g], _mm_cmpeq_epi8(now, then));
        }
      }
      for (std::size_t g = 0; g < kGroup; ++g) {
        const __m128i total = _mm_sad_epu8(sums[g], _mm_setzero_si128());
        equal[first + g] += static_cast<std::size_t>(_mm_cvtsi128_si32(total)) +
                            static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(total, total)));
      }
    }
  }
  i += 16 * rows;
#endif
  add_repeats(d, i, n, equal);
}

// The counts of the byte planes of residuals z (W of 2, 4 or 8 bytes) under rotation 0 and
// under the rotations base .. base + kSpan: byte j of std::rotr(z, rotation) for each j.
// Rotation 0 is counted from z itself; the others from one window of each plane's byte and
// the kSpan bits above it in z rotated by `base`, whose counts give each of them by summing
// (for three rotations, two counts a value instead of four).
template <typename W>
class RotatedPlaneCounts {
 public:
  static constexpr unsigned kSpan = 2;
  static constexpr std::size_t K = sizeof(W);

  explicit RotatedPlaneCounts(unsigned base) noexcept : base_(base) {
    if (base_ != 0) plain_ = {};
  }

  void add(W z) noexcept {
    if (base_ != 0) {
      for (std::size_t j = 0; j < K; ++j) ++plain_[j][static_cast<std::uint8_t>(z >> (8 * j))];
    }
    const W y = word_planes::rotate_right(z, base_);
    for (std::size_t j = 0; j + 1 < K; ++j) ++windows_[j][(y >> (8 * j)) & (kWindow - 1)];
    ++windows_[K - 1][static_cast<W>((y >> (8 * K - 8)) | static_cast<W>(y << 8)) & (kWindow - 1)];  // wraps to bit 0
  }

  // The counts of plane j under `rotation`. REQUIRES: rotation 0 or base .. base + kSpan, j < K.
  [[nodiscard]] ByteCounts plane(unsigned rotation, std::size_t j) const noexcept {
    if (rotation == 0 && base_ != 0) return plain_[j];
    switch (rotation - base_) {
      case 0: return byte_above<0>(windows_[j]);
      case 1: return byte_above<1>(windows_[j]);
      default: return byte_above<2>(windows_[j]);
    }
  }

 private:
  static constexpr std::size_t kWindow = std::size_t{1} << (8 + kSpan);
  static_assert(kSpan == 2, "plane() names each offset");

  // The counts of the byte `Above` bits up a window: of its values (top, b, low) with b the byte.
  template <unsigned Above>
  static ByteCounts byte_above(const std::array<std::uint32_t, kWindow>& x) noexcept {
    constexpr std::size_t kLows = std::size_t{1} << Above;
    ByteCounts counts{};
    for (std::size_t top = 0; top < kWindow; top += 256 * kLows) {
      for (std::size_t b = 0; b < 256; ++b) {
        for (std::size_t low = 0; low < kLows; ++low) counts[b] += x[top + b * kLows + low];
      }
    }
    return counts;
  }

  unsigned base_;
  std::array<ByteCounts, K> plain_;  // counted only when base_ != 0
  std::array<std::array<std::uint32_t, kWindow>, K> windows_{};
};

}  // namespace zarvin::codec::statistics_kernels
