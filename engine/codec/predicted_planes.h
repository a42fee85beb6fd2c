// Predicted planes: a segment read as m = n / width little-endian unsigned integers of
// `width` bytes (2, 4 or 8), in `channels` interleaved channels (value i belongs to channel
// i mod channels). Each value is replaced by its residual against a prediction kept per
// channel, the residual zigzag-mapped (0, -1, 1, -2, ... become 0, 1, 2, 3, ...), rotated
// right by `rotation` bits within the value and written as `width` byte planes; the
// n % width tail bytes follow as they are, and the rotation comes first as one byte.
//
// The prediction is an exponentially smoothed level: it starts at 0, becomes the channel's
// first value after it, and after each later value moves by the residual divided by
// 2^shift, rounded half up (shift 0: the prediction is the previous value, as in word delta). All of it is modular integer arithmetic on the value's
// width, so any bytes come back exactly. On a series that drifts under measurement noise a
// smoothed level predicts better than the last reading; the rotation lets plane 0 start at
// the residual's first informative bit, so the bits below it (near-uniform noise, a coder
// cannot shrink them) sit together at the top instead of spoiling the low plane.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>

#include "common/status.h"

namespace zarvin::codec {

inline constexpr std::uint8_t kMaxPredictorShift = 7;

struct PredictorParams {
  std::uint8_t width = 4;     // 2, 4 or 8 bytes per value
  std::uint8_t channels = 1;  // 1 or 2 interleaved channels
  std::uint8_t shift = 0;     // 0..kMaxPredictorShift
  friend bool operator==(const PredictorParams&, const PredictorParams&) = default;
};

// A residual zigzag-mapped: 0, -1, 1, -2, ... become 0, 1, 2, 3, ...
template <typename W>
[[nodiscard]] constexpr W zigzag(W d) noexcept {
  using S = std::make_signed_t<W>;
  return static_cast<W>((d << 1) ^ static_cast<W>(static_cast<S>(d) >> (8 * sizeof(W) - 1)));
}

// The prediction after a value whose residual against `prediction` was r: the residual
// divided by 2^shift, rounded half up, added (shift 0: the value itself).
template <typename W>
[[nodiscard]] constexpr W next_prediction(W prediction, W r, unsigned shift) noexcept {
  using S = std::make_signed_t<W>;
  if (shift == 0) return static_cast<W>(prediction + r);
  const W step = static_cast<W>(static_cast<W>(static_cast<S>(r) >> shift) + ((r >> (shift - 1)) & 1));
  return static_cast<W>(prediction + step);
}

// The parameter byte frames store: bits 0-1 the width (1: 2 bytes, 2: 4, 3: 8), bits 2-4
// the shift, bit 5 set for two channels, bits 6-7 zero.
[[nodiscard]] std::uint8_t pack_predictor(const PredictorParams& p) noexcept;
// The parameters of a parameter byte; nullopt for a width code of 0 or bits 6-7 set.
[[nodiscard]] std::optional<PredictorParams> unpack_predictor(std::uint8_t parameter) noexcept;

// Writes the rotation byte and the planes of `src`'s residuals into dst. REQUIRES: p valid
// (as unpack_predictor gives), rotation < 8 * p.width, dst.size() == src.size() + 1, no overlap.
void predicted_planes_encode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, const PredictorParams& p,
                             unsigned rotation) noexcept;

// Restores into dst the bytes whose predicted planes (same parameters) are `src`. Refuses
// (kCorrupt, with the reason) a src that is not one byte longer than dst and a rotation byte
// of 8 * width or more; every other src restores some bytes. REQUIRES: p valid, no overlap.
[[nodiscard]] Status predicted_planes_decode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst,
                                             const PredictorParams& p);

}  // namespace zarvin::codec
