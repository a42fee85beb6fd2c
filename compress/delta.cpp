// Delta coding shared by the container pipeline, the segment codec and the trials.
#include "compress/delta.h"

#include <cstring>

namespace zarvin {

void delta_encode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept {
  const std::size_t n = src.size();
  if (n == 0) return;
  const std::uint8_t* s = src.data();
  std::uint8_t* d = dst.data();
  d[0] = s[0];
  for (std::size_t i = 1; i < n; ++i) d[i] = static_cast<std::uint8_t>(s[i] - s[i - 1]);
}

void delta_decode(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) noexcept {
  const std::size_t n = src.size();
  if (n == 0) return;
  const std::uint8_t* s = src.data();
  std::uint8_t* d = dst.data();
  // Prefix sums over 8-byte words: each byte lane adds its left neighbours in
  // three shifted adds, so the serial chain is one add per word, not per byte.
  std::uint8_t acc = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s + i, 8);
    // Byte-lane adds without carries between lanes.
    auto lane_add = [](std::uint64_t a, std::uint64_t b) {
      constexpr std::uint64_t kHigh = 0x8080808080808080ull;
      return ((a & ~kHigh) + (b & ~kHigh)) ^ ((a ^ b) & kHigh);
    };
    w = lane_add(w, w << 8);
    w = lane_add(w, w << 16);
    w = lane_add(w, w << 32);
    w = lane_add(w, 0x0101010101010101ull * acc);
    std::memcpy(d + i, &w, 8);
    acc = static_cast<std::uint8_t>(w >> 56);
  }
  for (; i < n; ++i) {
    acc = static_cast<std::uint8_t>(acc + s[i]);
    d[i] = acc;
  }
}

}  // namespace zarvin
