// The residual planes of predicted planes without their rotation byte: the kernels behind
// predicted planes and word delta (one channel, shift 0, no rotation: the same bytes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/codec/predicted_planes.h"

namespace zarvin::codec {

// Writes the n % width tail and the planes of the residuals of src's n bytes into planes.
// REQUIRES: p valid, rotation < 8 * p.width, planes holds n bytes, no overlap.
void residual_planes_encode(const std::uint8_t* src, std::uint8_t* planes, std::size_t n, const PredictorParams& p,
                            unsigned rotation) noexcept;

// Restores into dst the n bytes whose residual planes (same parameters) are planes' n bytes.
// REQUIRES: as residual_planes_encode.
void residual_planes_decode(const std::uint8_t* planes, std::uint8_t* dst, std::size_t n, const PredictorParams& p,
                            unsigned rotation) noexcept;

}  // namespace zarvin::codec
