// Single-precision statistics shared by every program of the system.
#include "compress/statistics.h"

#include <array>
#include <cmath>
#include <cstring>

#include "common/byte_histogram.h"

namespace zarvin {

float calculate_entropy(std::span<const std::uint8_t> data) noexcept {
  if (data.empty()) return 0.0f;
  const auto counts = byte_histogram(data);
  const float len = static_cast<float>(data.size());
  float h = 0.0f;
  for (int v = 0; v < 256; ++v) {
    if (counts[v] == 0) continue;
    const float p = static_cast<float>(counts[v]) / len;
    h -= p * log2f(p);
  }
  return h;
}

namespace {

// Every byte value as an f32, so a sum adds a loaded value instead of converting each byte.
constexpr std::array<float, 256> kByteAsFloat = [] {
  std::array<float, 256> t{};
  for (int v = 0; v < 256; ++v) t[v] = static_cast<float>(v);
  return t;
}();

// The lag-1 autocorrelation of x[0..n) about `mean` (n >= 2): f32 sums in index order. Each
// deviation (f32)x - mean takes one of 256 values, computed once.
float correlation_about(const std::uint8_t* x, std::size_t n, float mean) noexcept {
  std::array<float, 256> deviation;
  for (int v = 0; v < 256; ++v) deviation[v] = kByteAsFloat[v] - mean;
  float num = 0.0f;
  float den = 0.0f;
  float d_next = deviation[x[0]];
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const float d = d_next;
    d_next = deviation[x[i + 1]];
    num += d * d_next;
    den += d * d;
  }
  return den > 0.0f ? num / den : 0.0f;
}

// The number of zero bytes of a word.
unsigned zero_bytes(std::uint64_t v) noexcept {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr std::uint64_t kLanes = 0x0101010101010101ull;
  // A byte's high bit ends up set exactly when the byte is not zero.
  const std::uint64_t nonzero = (((v & kLow7) + kLow7) | v) & ~kLow7;
  const std::uint64_t zero = (~nonzero & ~kLow7) >> 7;  // 1 in each zero byte
  return static_cast<unsigned>((zero * kLanes) >> 56);
}

}  // namespace

float calculate_correlation(std::span<const std::uint8_t> data) noexcept {
  const std::size_t n = data.size();
  if (n < 2) return 0.0f;
  const std::uint8_t* x = data.data();
  float sum = 0.0f;
  for (std::size_t i = 0; i < n; ++i) sum += kByteAsFloat[x[i]];
  return correlation_about(x, n, sum / static_cast<float>(n));
}

NeighbourStatistics calculate_correlation_and_repetition(std::span<const std::uint8_t> data) noexcept {
  const std::size_t n = data.size();
  if (n < 2) return {};
  const std::uint8_t* x = data.data();
  // The mean's sum is a serial chain of f32 adds in index order; the equal-neighbour count
  // rides along in its shadow, eight neighbour pairs per word, instead of taking a pass.
  float sum = 0.0f + kByteAsFloat[x[0]];
  std::uint64_t equal = 0;
  std::size_t i = 1;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w, before;
    std::memcpy(&w, x + i, 8);
    std::memcpy(&before, x + i - 1, 8);
    equal += zero_bytes(w ^ before);
    for (std::size_t k = 0; k < 8; ++k) sum += kByteAsFloat[x[i + k]];
  }
  for (; i < n; ++i) {
    sum += kByteAsFloat[x[i]];
    equal += x[i] == x[i - 1];
  }
  return {correlation_about(x, n, sum / static_cast<float>(n)),
          static_cast<float>(equal) / static_cast<float>(n - 1)};
}

float calculate_repetition(std::span<const std::uint8_t> data) noexcept {
  const std::size_t n = data.size();
  if (n < 2) return 0.0f;
  const std::uint8_t* x = data.data();
  std::uint64_t count = 0;
  // Blocks keep the per-lane counters of the vectorised loop from overflowing.
  constexpr std::size_t kBlock = 1u << 20;
  for (std::size_t start = 1; start < n; start += kBlock) {
    const std::size_t end = start + kBlock < n ? start + kBlock : n;
    std::uint32_t block = 0;
    for (std::size_t i = start; i < end; ++i) block += x[i] == x[i - 1];
    count += block;
  }
  return static_cast<float>(count) / static_cast<float>(n - 1);
}

std::uint64_t calculate_checksum(std::span<const std::uint8_t> data) noexcept {
  constexpr std::uint64_t k1 = 33, k2 = k1 * 33, k3 = k2 * 33, k4 = k3 * 33;
  const std::uint8_t* x = data.data();
  const std::size_t n = data.size();
  std::uint64_t h = 0;
  std::size_t i = 0;
  // h*33^4 + b0*33^3 + b1*33^2 + b2*33 + b3 is the same value modulo 2^64 with a shorter chain.
  for (; i + 4 <= n; i += 4) h = h * k4 + x[i] * k3 + x[i + 1] * k2 + x[i + 2] * k1 + x[i + 3];
  for (; i < n; ++i) h = h * k1 + x[i];
  return h;
}

}  // namespace zarvin
