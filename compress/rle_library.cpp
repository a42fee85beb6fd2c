// Run-length pair of the library format.
#include "compress/rle_library.h"

#include "compress/internal/rle_codec.h"

namespace zarvin::library_rle {

// Binds the shared run-length templates to the value-then-count layout, so four 07 bytes become FF
// 07 04. Encoding, decoding and sizing must keep the same layout, or counts would be read as
// values.
std::optional<std::size_t> rle_encode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept {
  return rle_detail::encode<TokenLayout::kValueThenCount>(src, dst);
}

std::optional<std::size_t> rle_decode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept {
  return rle_detail::decode<TokenLayout::kValueThenCount>(src, dst);
}

std::size_t rle_decoded_size(std::span<const std::uint8_t> src) noexcept {
  return rle_detail::decoded_size<TokenLayout::kValueThenCount>(src);
}

}  // namespace zarvin::library_rle
