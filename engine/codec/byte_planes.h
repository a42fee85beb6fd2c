// Byte planes: a segment read as m = n / stride values of `stride` bytes is rewritten as
// `stride` planes of m bytes, plane j holding byte j of every value, then the n % stride
// bytes of the tail as they are. Bytes of one significance sit together, so a coder sees the
// near-constant high bytes of a series apart from its noisy low bytes. With `delta`, each
// plane is also delta coded (each byte minus the one before it in its plane), which is the
// lane delta of `stride` before the split.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zarvin::codec {

// Writes the planes of `src` into dst. REQUIRES: 1 <= stride <= 255, dst.size() == src.size(),
// no overlap.
void byte_planes_split(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::size_t stride,
                       bool delta) noexcept;

// Restores into dst the bytes whose planes (same stride and delta) are `src`. Any bytes are
// valid planes, so it cannot fail. REQUIRES: dst.size() == src.size(), no overlap.
void byte_planes_join(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::size_t stride,
                      bool delta) noexcept;

}  // namespace zarvin::codec
