// Word delta planes, one loop per width with the word type fixed at compile time.
#include "engine/codec/word_delta.h"

#include <algorithm>
#include <type_traits>

namespace zarvin::codec {
namespace {

template <typename W>
W zigzag(W d) noexcept {
  using S = std::make_signed_t<W>;
  return static_cast<W>((d << 1) ^ static_cast<W>(static_cast<S>(d) >> (8 * sizeof(W) - 1)));
}

template <typename W>
W unzigzag(W z) noexcept {
  return static_cast<W>((z >> 1) ^ static_cast<W>(W{0} - (z & 1)));
}

template <typename W>
void encode_fixed(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) noexcept {
  constexpr std::size_t K = sizeof(W);
  const std::size_t m = n / K;
  W prev = 0;
  for (std::size_t v = 0; v < m; ++v) {
    W w = 0;
    for (std::size_t j = 0; j < K; ++j) w = static_cast<W>(w | static_cast<W>(W{src[v * K + j]} << (8 * j)));
    const W z = zigzag(static_cast<W>(w - prev));
    prev = w;
    for (std::size_t j = 0; j < K; ++j) dst[j * m + v] = static_cast<std::uint8_t>(z >> (8 * j));
  }
  std::copy(src + m * K, src + n, dst + m * K);
}

template <typename W>
void decode_fixed(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) noexcept {
  constexpr std::size_t K = sizeof(W);
  const std::size_t m = n / K;
  W prev = 0;
  for (std::size_t v = 0; v < m; ++v) {
    W z = 0;
    for (std::size_t j = 0; j < K; ++j) z = static_cast<W>(z | static_cast<W>(W{src[j * m + v]} << (8 * j)));
    prev = static_cast<W>(prev + unzigzag(z));
    for (std::size_t j = 0; j < K; ++j) dst[v * K + j] = static_cast<std::uint8_t>(prev >> (8 * j));
  }
  std::copy(src + m * K, src + n, dst + m * K);
}

}  // namespace

void word_delta_planes_encode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::size_t width) noexcept {
  if (src.empty()) return;
  switch (width) {
    case 2: encode_fixed<std::uint16_t>(src.data(), dst.data(), src.size()); return;
    case 4: encode_fixed<std::uint32_t>(src.data(), dst.data(), src.size()); return;
    default: encode_fixed<std::uint64_t>(src.data(), dst.data(), src.size()); return;
  }
}

void word_delta_planes_decode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::size_t width) noexcept {
  if (src.empty()) return;
  switch (width) {
    case 2: decode_fixed<std::uint16_t>(src.data(), dst.data(), src.size()); return;
    case 4: decode_fixed<std::uint32_t>(src.data(), dst.data(), src.size()); return;
    default: decode_fixed<std::uint64_t>(src.data(), dst.data(), src.size()); return;
  }
}

}  // namespace zarvin::codec
