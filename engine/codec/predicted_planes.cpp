// Predicted planes, one loop per width and channel count fixed at compile time; the
// predictor state of each channel stays in a register.
#include "engine/codec/predicted_planes.h"

#include <algorithm>
#include <bit>
#include <string>

namespace zarvin::codec {
namespace {

template <typename W>
W unzigzag(W z) noexcept {
  return static_cast<W>((z >> 1) ^ static_cast<W>(W{0} - (z & 1)));
}

template <typename W, std::size_t C>
void encode_fixed(const std::uint8_t* src, std::uint8_t* planes, std::size_t n, unsigned shift, int rotation) noexcept {
  constexpr std::size_t K = sizeof(W);
  const std::size_t m = n / K;
  W prediction[C] = {};
  for (std::size_t v = 0; v < m; ++v) {
    W w = 0;
    for (std::size_t j = 0; j < K; ++j) w = static_cast<W>(w | static_cast<W>(W{src[v * K + j]} << (8 * j)));
    W& p = prediction[C == 1 ? 0 : v % C];
    const W r = static_cast<W>(w - p);
    p = next_prediction(p, r, v < C ? 0 : shift);
    const W z = std::rotr(zigzag(r), rotation);
    for (std::size_t j = 0; j < K; ++j) planes[j * m + v] = static_cast<std::uint8_t>(z >> (8 * j));
  }
  std::copy(src + m * K, src + n, planes + m * K);
}

template <typename W, std::size_t C>
void decode_fixed(const std::uint8_t* planes, std::uint8_t* dst, std::size_t n, unsigned shift, int rotation) noexcept {
  constexpr std::size_t K = sizeof(W);
  const std::size_t m = n / K;
  W prediction[C] = {};
  for (std::size_t v = 0; v < m; ++v) {
    W z = 0;
    for (std::size_t j = 0; j < K; ++j) z = static_cast<W>(z | static_cast<W>(W{planes[j * m + v]} << (8 * j)));
    W& p = prediction[C == 1 ? 0 : v % C];
    const W r = unzigzag(std::rotl(z, rotation));
    const W w = static_cast<W>(p + r);
    p = next_prediction(p, r, v < C ? 0 : shift);
    for (std::size_t j = 0; j < K; ++j) dst[v * K + j] = static_cast<std::uint8_t>(w >> (8 * j));
  }
  std::copy(planes + m * K, planes + n, dst + m * K);
}

template <std::size_t C>
void encode_channels(const std::uint8_t* src, std::uint8_t* planes, std::size_t n, const PredictorParams& p,
                     int rotation) noexcept {
  switch (p.width) {
    case 2: encode_fixed<std::uint16_t, C>(src, planes, n, p.shift, rotation); return;
    case 4: encode_fixed<std::uint32_t, C>(src, planes, n, p.shift, rotation); return;
    default: encode_fixed<std::uint64_t, C>(src, planes, n, p.shift, rotation); return;
  }
}

template <std::size_t C>
void decode_channels(const std::uint8_t* planes, std::uint8_t* dst, std::size_t n, const PredictorParams& p,
                     int rotation) noexcept {
  switch (p.width) {
    case 2: decode_fixed<std::uint16_t, C>(planes, dst, n, p.shift, rotation); return;
    case 4: decode_fixed<std::uint32_t, C>(planes, dst, n, p.shift, rotation); return;
    default: decode_fixed<std::uint64_t, C>(planes, dst, n, p.shift, rotation); return;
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

void predicted_planes_encode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, const PredictorParams& p,
                             unsigned rotation) noexcept {
  dst[0] = static_cast<std::uint8_t>(rotation);
  if (src.empty()) return;
  const int r = static_cast<int>(rotation);
  if (p.channels == 2) {
    encode_channels<2>(src.data(), dst.data() + 1, src.size(), p, r);
  } else {
    encode_channels<1>(src.data(), dst.data() + 1, src.size(), p, r);
  }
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
  if (dst.empty()) return {};
  const int r = static_cast<int>(rotation);
  if (p.channels == 2) {
    decode_channels<2>(src.data() + 1, dst.data(), dst.size(), p, r);
  } else {
    decode_channels<1>(src.data() + 1, dst.data(), dst.size(), p, r);
  }
  return {};
}

}  // namespace zarvin::codec
