// Run-length pair of the stream format.
#include "compress/rle_stream.h"

#include "compress/internal/rle_codec.h"

namespace zarvin::stream_rle {

// Binds the shared run-length templates to the count-then-value layout: four 07 bytes become FF 04
// 07. The library pair would read that token as seven 04 bytes, so both directions must use this
// layout.
std::optional<std::size_t> rle_encode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept {
  return rle_detail::encode<TokenLayout::kCountThenValue>(src, dst);
}

std::optional<std::size_t> rle_decode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept {
  return rle_detail::decode<TokenLayout::kCountThenValue>(src, dst);
}

std::size_t rle_decoded_size(std::span<const std::uint8_t> src) noexcept {
  return rle_detail::decoded_size<TokenLayout::kCountThenValue>(src);
}

}  // namespace zarvin::stream_rle
