// Predicted planes, with the width and channel count fixed at compile time.
//
// Decoding has no serial prediction to follow: a residual is read, not computed, so the
// prediction is a running sum of steps that each depend on one residual alone. With SSE2 the
// decoder takes 16 values at a time: the planes' 16-byte rows are interleaved into values by
// unpacks, each vector is unmapped and its steps taken lane-parallel, and the running sum is
// a prefix sum within the vector (log2 lanes shifts and adds) carried from one vector to the
// next in a register. Without SSE2, and for the first values of each channel and the last
// few, it goes value by value.
//
// Encoding is serial wherever the shift is not 0 (each residual depends on the prediction
// before it): per run of 16 values a short loop holds the recurrence alone, each channel's
// prediction in a register (in a wider integer, one operation shorter, where the run lies
// in a quarter of the range), and the zigzag map, the rotation and the split into the
// planes (packs) follow by vectors; at shift 0 the residuals are differences, taken
// lane-parallel.
#include "engine/codec/predicted_planes.h"

#include <algorithm>
#include <optional>
#include <string>

#include "engine/codec/internal/residual_planes.h"
#include "engine/codec/internal/word_planes.h"

#if defined(__SSE2__)
#include "engine/codec/internal/plane_vectors.h"
#endif

namespace zarvin::codec {
namespace {

// Values [begin, end) one by one, the predictions carried in `prediction`.
template <typename W, std::size_t C>
void encode_values(const std::uint8_t* src, std::uint8_t* planes, std::size_t m, std::size_t begin, std::size_t end,
                   W* prediction, unsigned shift, unsigned rotation) noexcept {
  constexpr std::size_t K = sizeof(W);
  for (std::size_t v = begin; v < end; ++v) {
    W& p = prediction[v % C];
    const W r = static_cast<W>(word_planes::load_word<W>(src + v * K) - p);
    p = next_prediction(p, r, v < C ? 0 : shift);
    word_planes::scatter_word(word_planes::rotate_right(zigzag(r), rotation), planes, m, v);
  }
}

template <typename W, std::size_t C>
void decode_values(const std::uint8_t* planes, std::size_t m, std::uint8_t* dst, std::size_t begin, std::size_t end,
                   W* prediction, unsigned shift, unsigned rotation) noexcept {
  constexpr std::size_t K = sizeof(W);
  for (std::size_t v = begin; v < end; ++v) {
    const W z = word_planes::gather_word<W>(planes, m, v);
    W& p = prediction[v % C];
    const W r = word_planes::unzigzag(word_planes::rotate_left(z, rotation));
    word_planes::store_word(dst + v * K, static_cast<W>(p + r));
    p = next_prediction(p, r, v < C ? 0 : shift);
  }
}

#if defined(__SSE2__)

using plane_vectors::Lanes;

// Values from `begin` (a multiple of C, past each channel's first value) in runs of 16
// while whole runs remain; returns where it stopped, `prediction` carried to it.
template <typename W, std::size_t C, bool Smoothed>
std::size_t decode_vectors(const std::uint8_t* planes, std::size_t m, std::uint8_t* dst, std::size_t begin, W* prediction,
                           unsigned shift, unsigned rotation) noexcept {
  using L = Lanes<W>;
  constexpr std::size_t K = sizeof(W);
  constexpr int kBits = 8 * K;
  constexpr int kChannelBytes = static_cast<int>(K * C);
  const bool rotated = rotation != 0;
  const __m128i left = _mm_cvtsi32_si128(static_cast<int>(rotation));
  const __m128i right = _mm_cvtsi32_si128(kBits - static_cast<int>(rotation));
  const __m128i by_one = _mm_cvtsi32_si128(1);
  const __m128i by_shift = _mm_cvtsi32_si128(static_cast<int>(shift));
  const __m128i by_shift_and_one = _mm_cvtsi32_si128(static_cast<int>(shift) + 1);
  const __m128i by_half = _mm_cvtsi32_si128(static_cast<int>(shift) - 1);
  const __m128i one = L::one();
  const __m128i zero = _mm_setzero_si128();
  __m128i p = C == 1 ? L::pair(prediction[0], prediction[0]) : L::pair(prediction[0], prediction[C - 1]);
  std::size_t v = begin;
  for (; v + 16 <= m; v += 16) {
    __m128i x[K];
    plane_vectors::gather16<K>(planes + v, m, x);
    for (std::size_t k = 0; k < K; ++k) {
      const __m128i z = rotated ? _mm_or_si128(L::sll(x[k], left), L::srl(x[k], right)) : x[k];
      const __m128i negative = L::sub(zero, _mm_and_si128(z, one));  // all ones where z is odd
      const __m128i r = _mm_xor_si128(L::srl(z, by_one), negative);
      __m128i sum;
      __m128i w;
      if constexpr (Smoothed) {
        // The step r / 2^shift rounded half up is ceil(u / 2) = u - (u >> 1) for u = r >> (shift - 1),
        // arithmetic shifts; SSE2 has none of 64 bits: there r >> k is (z >> (k + 1)) ^ negative.
        __m128i u;
        __m128i half;
        if constexpr (K == 8) {
          u = _mm_xor_si128(L::srl(z, by_shift), negative);
          half = _mm_xor_si128(L::srl(z, by_shift_and_one), negative);
        } else {
          u = L::sra(r, by_half);
          half = L::sra(u, by_one);
        }
        const __m128i step = L::sub(u, half);
        sum = plane_vectors::prefix_sum<W, kChannelBytes>(step);
        w = L::add(L::add(p, L::sub(sum, step)), r);
      } else {
        sum = plane_vectors::prefix_sum<W, kChannelBytes>(r);
        w = L::add(p, sum);
      }
      p = L::add(p, plane_vectors::spread_last<kChannelBytes>(sum));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + (v + k * (16 / K)) * K), w);
    }
  }
  alignas(16) W lanes[16 / K];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), p);
  for (std::size_t c = 0; c < C; ++c) prediction[c] = lanes[c];
  return v;
}

// x, computed where it stands: the compiler may not fold it into a later sum and
// reassociate that sum (for the order of a latency-bound recurrence).
template <typename W>
W as_computed(W x) noexcept {
#if defined(__GNUC__)
  asm("" : "+r"(x));
#endif
  return x;
}

// An offset that moves the 16 values at `in` and the C predictions into one quarter of W's
// range: 0, or an eighth of the range (a cluster narrower than an eighth is in one quarter
// of the two grids); nullopt when neither does.
template <typename W, std::size_t C>
std::optional<W> quarter_offset(const std::uint8_t* in, const W* prediction) noexcept {
  using L = Lanes<W>;
  constexpr std::size_t K = sizeof(W);
  constexpr int kBits = 8 * K;
  const __m128i to_quarter = _mm_cvtsi32_si128(kBits - 2);
  for (const W offset : {W{0}, static_cast<W>(W{1} << (kBits - 3))}) {
    const auto quarter_of = [offset](W w) { return static_cast<W>(static_cast<W>(w + offset) >> (kBits - 2)); };
    const W quarter = quarter_of(prediction[0]);
    bool same = true;
    for (std::size_t c = 1; c < C; ++c) same = same && quarter_of(prediction[c]) == quarter;
    if (!same) continue;
    const __m128i moved_by = L::pair(offset, offset);
    const __m128i expected = L::pair(quarter, quarter);
    __m128i all = _mm_set1_epi8(-1);
    for (std::size_t k = 0; k < K; ++k) {
      const __m128i x = L::add(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * k)), moved_by);
      all = _mm_and_si128(all, _mm_cmpeq_epi8(L::srl(x, to_quarter), expected));
    }
    if (_mm_movemask_epi8(all) == 0xFFFF) return offset;
  }
  return std::nullopt;
}

// A run of 16 values' residuals (shift >= 1) in a wider integer, where quarter_offset moves
// the run into one quarter of the range: there no difference wraps, the step r / 2^shift
// rounded half up is (r + half) >> shift, and with half added to the value beforehand the
// recurrence is 3 operations long, not 4. Moved values have the same residuals and steps,
// and the prediction stays between the value before and the value, so every residual and
// prediction is the one of W-bit arithmetic. Elsewhere (and for 64-bit values, which have
// no wider type) false, nothing done.
template <typename W, std::size_t C>
bool run_in_wide(const std::uint8_t* in, W* r, W* prediction, unsigned shift) noexcept {
  constexpr std::size_t K = sizeof(W);
  if constexpr (K == 8) {
    return false;
  } else {
    const std::optional<W> offset = quarter_offset<W, C>(in, prediction);
    if (!offset) return false;
    using Wide = std::conditional_t<K == 2, std::int32_t, std::int64_t>;
    const Wide half = Wide{1} << (shift - 1);
    Wide p[C];
    for (std::size_t c = 0; c < C; ++c) p[c] = static_cast<Wide>(static_cast<W>(prediction[c] + *offset));
    for (std::size_t t = 0; t < 16; t += C) {
      for (std::size_t c = 0; c < C; ++c) {
        // w + offset modulo 2^bits lies in the quarter, then half is added
        const W moved_w = static_cast<W>(word_planes::load_word<W>(in + (t + c) * K) + *offset);
        const Wide moved = static_cast<Wide>(moved_w) + half - p[c];
        p[c] += moved >> shift;
        r[t + c] = static_cast<W>(moved - half);
      }
    }
    for (std::size_t c = 0; c < C; ++c) prediction[c] = static_cast<W>(static_cast<W>(p[c]) - *offset);
    return true;
  }
}

// The encoder's counterpart of decode_vectors. A run's residuals come from one serial
// loop (shift >= 1) or from subtracting the values one channel back (shift 0, lane-parallel);
// their mapping and the scatter to the planes are vector work the processor overlaps with
// the next run's serial loop.
template <typename W, std::size_t C, bool Smoothed>
std::size_t encode_vectors(const std::uint8_t* src, std::uint8_t* planes, std::size_t m, std::size_t begin,
                           W* prediction, unsigned shift, unsigned rotation) noexcept {
  using L = Lanes<W>;
  using S = std::make_signed_t<W>;
  constexpr std::size_t K = sizeof(W);
  constexpr int kBits = 8 * K;
  const bool rotated = rotation != 0;
  const __m128i right = _mm_cvtsi32_si128(static_cast<int>(rotation));
  const __m128i left = _mm_cvtsi32_si128(kBits - static_cast<int>(rotation));
  std::size_t v = begin;
  for (; v + 16 <= m; v += 16) {
    const std::uint8_t* in = src + v * K;
    __m128i x[K];
    if constexpr (Smoothed) {
      alignas(16) W r[16];
      if (!run_in_wide<W, C>(in, r, prediction, shift)) {
        for (std::size_t t = 0; t < 16; t += C) {
          for (std::size_t c = 0; c < C; ++c) {
            // next_prediction, with p + (d >> shift) computed first: the rounding bit takes one
            // more operation, so added last it leaves the recurrence 4 operations long, not 5.
            W& p = prediction[c];
            const W d = static_cast<W>(word_planes::load_word<W>(in + (t + c) * K) - p);
            const W moved = as_computed(static_cast<W>(p + static_cast<W>(static_cast<S>(d) >> shift)));
            p = static_cast<W>(moved + ((d >> (shift - 1)) & 1));
            r[t + c] = d;
          }
        }
      }
      for (std::size_t k = 0; k < K; ++k) x[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(r) + k);
    } else {
      for (std::size_t k = 0; k < K; ++k) {
        const __m128i* at = reinterpret_cast<const __m128i*>(in + 16 * k);
        x[k] = L::sub(_mm_loadu_si128(at), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * k - C * K)));
      }
    }
    for (std::size_t k = 0; k < K; ++k) {
      const __m128i z = _mm_xor_si128(L::sll(x[k], _mm_cvtsi32_si128(1)), L::sign(x[k]));
      x[k] = rotated ? _mm_or_si128(L::srl(z, right), L::sll(z, left)) : z;
    }
    plane_vectors::scatter16<K>(x, planes + v, m);
  }
  if constexpr (!Smoothed) {
    for (std::size_t c = 0; c < C; ++c) prediction[c] = word_planes::load_word<W>(src + (v - C + c) * K);
  }
  return v;
}

#endif

template <typename W, std::size_t C>
void decode_fixed(const std::uint8_t* planes, std::uint8_t* dst, std::size_t n, unsigned shift, unsigned rotation) noexcept {
  constexpr std::size_t K = sizeof(W);
  const std::size_t m = n / K;
  W prediction[C] = {};
  std::size_t v = 0;
#if defined(__SSE2__)
  if (m >= C + 16) {
    decode_values<W, C>(planes, m, dst, 0, C, prediction, shift, rotation);
    v = shift == 0 ? decode_vectors<W, C, false>(planes, m, dst, C, prediction, shift, rotation)
                   : decode_vectors<W, C, true>(planes, m, dst, C, prediction, shift, rotation);
  }
#endif
  decode_values<W, C>(planes, m, dst, v, m, prediction, shift, rotation);
  std::copy(planes + m * K, planes + n, dst + m * K);
}

template <typename W, std::size_t C>
void encode_fixed(const std::uint8_t* src, std::uint8_t* planes, std::size_t n, unsigned shift, unsigned rotation) noexcept {
  constexpr std::size_t K = sizeof(W);
  const std::size_t m = n / K;
  W prediction[C] = {};
  std::size_t v = 0;
#if defined(__SSE2__)
  if (m >= C + 16) {
    encode_values<W, C>(src, planes, m, 0, C, prediction, shift, rotation);
    v = shift == 0 ? encode_vectors<W, C, false>(src, planes, m, C, prediction, shift, rotation)
                   : encode_vectors<W, C, true>(src, planes, m, C, prediction, shift, rotation);
  }
#endif
  encode_values<W, C>(src, planes, m, v, m, prediction, shift, rotation);
  std::copy(src + m * K, src + n, planes + m * K);
}

// Calls kernel.template operator()<W, C>() for the value type and channel count of `p`.
template <typename Kernel>
void for_predictor(const PredictorParams& p, Kernel&& kernel) noexcept {
  const auto with_width = [&]<std::size_t C>() {
    switch (p.width) {
      case 2: kernel.template operator()<std::uint16_t, C>(); return;
      case 4: kernel.template operator()<std::uint32_t, C>(); return;
      default: kernel.template operator()<std::uint64_t, C>(); return;
    }
  };
  if (p.channels == 2) {
    with_width.template operator()<2>();
  } else {
    with_width.template operator()<1>();
  }
}

}  // namespace

std::uint8_t pack_predictor(const PredictorParams& p) noexcept {
  const unsigned width_code = p.width == 2 ? 1 : p.width == 4 ? 2 : 3;
  return static_cast<std::uint8_t>(width_code | (p.shift & 7u) << 2 | (p.channels == 2 ? 0x20u : 0u));
}

std::optional<PredictorParams> unpack_predictor(std::uint8_t parameter) noexcept {
  const unsigned width_code = parameter & 3u;
  if (width_code == 0 || (parameter & 0xC0u) != 0) return std::nullopt;
  PredictorParams p;
  p.width = static_cast<std::uint8_t>(1u << width_code);
  p.shift = static_cast<std::uint8_t>((parameter >> 2) & 7u);
  p.channels = (parameter & 0x20u) != 0 ? 2 : 1;
  return p;
}

void residual_planes_encode(const std::uint8_t* src, std::uint8_t* planes, std::size_t n, const PredictorParams& p,
                            unsigned rotation) noexcept {
  if (n == 0) return;
  for_predictor(p, [&]<typename W, std::size_t C>() { encode_fixed<W, C>(src, planes, n, p.shift, rotation); });
}

void residual_planes_decode(const std::uint8_t* planes, std::uint8_t* dst, std::size_t n, const PredictorParams& p,
                            unsigned rotation) noexcept {
  if (n == 0) return;
  for_predictor(p, [&]<typename W, std::size_t C>() { decode_fixed<W, C>(planes, dst, n, p.shift, rotation); });
}

void predicted_planes_encode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, const PredictorParams& p,
                             unsigned rotation) noexcept {
  dst[0] = static_cast<std::uint8_t>(rotation);
  residual_planes_encode(src.data(), dst.data() + 1, src.size(), p, rotation);
}

Status predicted_planes_decode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, const PredictorParams& p) {
  if (src.size() != dst.size() + 1) {
    return {StatusCode::kCorrupt, "predicted planes: " + std::to_string(src.size()) + " bytes for a segment of " +
                                      std::to_string(dst.size())};
  }
  const unsigned rotation = src[0];
  if (rotation >= 8u * p.width) {
    return {StatusCode::kCorrupt, "predicted planes: rotation " + std::to_string(rotation) + " of a " +
                                      std::to_string(8 * p.width) + "-bit value"};
  }
  residual_planes_decode(src.data() + 1, dst.data(), dst.size(), p, rotation);
  return {};
}

}  // namespace zarvin::codec
