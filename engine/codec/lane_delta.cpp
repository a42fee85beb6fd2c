// Lane delta kernels. Encoding is parallel (the compiler vectorizes it). Decoding is a
// running sum per lane: with SSE2, strides 1, 2, 4 and 8 sum 16 bytes at a time (a prefix
// sum within the vector, each lane's last sum carried to the next vector in a register),
// and strides of 16 or more add whole vectors of the bytes one stride back, already
// restored. Other strides, and the last bytes, go byte by byte.
#include "engine/codec/lane_delta.h"

#include <algorithm>

#if defined(__SSE2__)
#include "engine/codec/internal/plane_vectors.h"
#endif

namespace zarvin::codec {
namespace {

template <std::size_t K>
void encode_fixed(const std::uint8_t* src, std::uint8_t* dst, std::size_t n) noexcept {
  const std::size_t head = n < K ? n : K;
  for (std::size_t i = 0; i < head; ++i) dst[i] = src[i];
  for (std::size_t i = K; i < n; ++i) dst[i] = static_cast<std::uint8_t>(src[i] - src[i - K]);
}

// Bytes [begin, n) restored in place, the bytes before begin restored already.
void decode_bytes(std::uint8_t* data, std::size_t begin, std::size_t n, std::size_t stride) noexcept {
  for (std::size_t i = std::max(begin, stride); i < n; ++i) data[i] = static_cast<std::uint8_t>(data[i] + data[i - stride]);
}

template <std::size_t K>
void decode_fixed(std::uint8_t* data, std::size_t n) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  __m128i sum = _mm_setzero_si128();  // each lane's last byte, in all of its lanes
  for (; i + 16 <= n; i += 16) {
    __m128i* at = reinterpret_cast<__m128i*>(data + i);
    const __m128i local = plane_vectors::prefix_sum<std::uint8_t, K>(_mm_loadu_si128(at));
    _mm_storeu_si128(at, _mm_add_epi8(local, sum));
    sum = _mm_add_epi8(sum, plane_vectors::spread_last<K>(local));  // off the add chain
  }
#endif
  decode_bytes(data, i, n, K);
}

void decode_long(std::uint8_t* data, std::size_t n, std::size_t stride) noexcept {
  std::size_t i = stride;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {  // stride >= 16: the bytes one stride back are whole and restored
    __m128i* at = reinterpret_cast<__m128i*>(data + i);
    _mm_storeu_si128(at, _mm_add_epi8(_mm_loadu_si128(at), _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i - stride))));
  }
#endif
  decode_bytes(data, i, n, stride);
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
      if (stride >= 16) {
        decode_long(data.data(), n, stride);
      } else {
        decode_bytes(data.data(), 0, n, stride);
      }
  }
}

}  // namespace zarvin::codec
