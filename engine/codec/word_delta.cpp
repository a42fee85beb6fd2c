// Word delta planes are residual planes against the previous value: one channel, shift 0,
// no rotation.
#include "engine/codec/word_delta.h"

#include "engine/codec/internal/residual_planes.h"

namespace zarvin::codec {
namespace {

PredictorParams previous_value(std::size_t width) noexcept {
  return {static_cast<std::uint8_t>(width), 1, 0};
}

}  // namespace

void word_delta_planes_encode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::size_t width) noexcept {
  residual_planes_encode(src.data(), dst.data(), src.size(), previous_value(width), 0);
}

void word_delta_planes_decode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::size_t width) noexcept {
  residual_planes_decode(src.data(), dst.data(), src.size(), previous_value(width), 0);
}

}  // namespace zarvin::codec
