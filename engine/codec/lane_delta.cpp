// Lane delta kernels. Decoding is a running sum per lane; the strides the codec uses get
// loops with the stride fixed at compile time, which the compiler keeps in registers.
#include "engine/codec/lane_delta.h"

namespace zarvin::codec {
namespace {

template <std::size_t K>
void encode_fixed(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) noexcept {
  const std::size_t head = n < K ? n : K;
  for (std::size_t i = 0; i < head; ++i) dst[i] = src[i];
  for (std::size_t i = K; i < n; ++i) dst[i] = static_cast<std::uint8_t>(src[i] - src[i - K]);
}

template <std::size_t K>
void decode_fixed(std::uint8_t* data, std::size_t n) noexcept {
  std::uint8_t acc[K] = {};
  std::size_t i = 0;
  for (; i + K <= n; i += K) {
    for (std::size_t j = 0; j < K; ++j) {
      acc[j] = static_cast<std::uint8_t>(acc[j] + data[i + j]);
      data[i + j] = acc[j];
    }
  }
  for (std::size_t j = 0; i + j < n; ++j) data[i + j] = static_cast<std::uint8_t>(acc[j] + data[i + j]);
}

}  // namespace

void lane_delta_encode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::size_t stride) noexcept {
  const std::size_t n = src.size();
  if (n == 0) return;
  switch (stride) {
    case 1: encode_fixed<1>(src.data(), dst.data(), n); return;
    case 2: encode_fixed<2>(src.data(), dst.data(), n); return;
    case 4: encode_fixed<4>(src.data(), dst.data(), n); return;
    case 8: encode_fixed<8>(src.data(), dst.data(), n); return;
    default:
      for (std::size_t i = 0; i < n; ++i) dst[i] = i < stride ? src[i] : static_cast<std::uint8_t>(src[i] - src[i - stride]);
  }
}

void lane_delta_decode(std::span<std::uint8_t> data, std::size_t stride) noexcept {
  const std::size_t n = data.size();
  if (n == 0) return;
  switch (stride) {
    case 1: decode_fixed<1>(data.data(), n); return;
    case 2: decode_fixed<2>(data.data(), n); return;
    case 4: decode_fixed<4>(data.data(), n); return;
    case 8: decode_fixed<8>(data.data(), n); return;
    default:
      for (std::size_t i = stride; i < n; ++i) data[i] = static_cast<std::uint8_t>(data[i] + data[i - stride]);
  }
}

}  // namespace zarvin::codec
