// Single-precision statistics shared by every program of the system.
#include "compress/statistics.h"

#include <array>
#include <cmath>
#include <cstring>

namespace zarvin {
namespace {

// Eight interleaved 32-bit tables keep the counters of neighbouring bytes apart (no
// store-to-load wait between equal bytes) and fit the first-level cache. They are folded
// into 64-bit totals after every block, so inputs of 4 GiB and more are counted exactly.
constexpr std::size_t kTables = 8;
constexpr std::size_t kHistogramBlock = std::size_t{1} << 30;  // < 2^32 counts per table entry

void count_block(const std::uint8_t* p, std::size_t n, std::array<std::uint64_t, 256>& total) noexcept {
  std::array<std::array<std::uint32_t, 256>, kTables> t{};
  // Words of one repeated byte add to a register count instead of to memory, so long runs
  // do not wait on one counter.
  constexpr std::uint64_t kLanes = 0x0101010101010101ull;
  std::uint64_t run_value = 0;
  std::uint64_t run_count = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w == (w & 0xFF) * kLanes) {
      if ((w & 0xFF) != run_value) {
        total[run_value] += run_count;
        run_value = w & 0xFF;
        run_count = 0;
      }
      run_count += 8;
      continue;
    }
    ++t[0][w & 0xFF];
    ++t[1][(w >> 8) & 0xFF];
    ++t[2][(w >> 16) & 0xFF];
    ++t[3][(w >> 24) & 0xFF];
    ++t[4][(w >> 32) & 0xFF];
    ++t[5][(w >> 40) & 0xFF];
    ++t[6][(w >> 48) & 0xFF];
    ++t[7][w >> 56];
  }
  total[run_value] += run_count;
  for (; i < n; ++i) ++t[0][p[i]];
  for (std::size_t v = 0; v < 256; ++v) {
    std::uint64_t sum = 0;
    for (std::size_t k = 0; k < kTables; ++k) sum += t[k][v];
    total[v] += sum;
  }
}

std::array<std::uint64_t, 256> byte_histogram(std::span<const std::uint8_t> data) noexcept {
  std::array<std::uint64_t, 256> total{};
  for (std::size_t at = 0; at < data.size(); at += kHistogramBlock) {
    const std::size_t n = data.size() - at < kHistogramBlock ? data.size() - at : kHistogramBlock;
    count_block(data.data() + at, n, total);
  }
  return total;
}

}  // namespace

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

float calculate_correlation(std::span<const std::uint8_t> data) noexcept {
  const std::size_t n = data.size();
  if (n < 2) return 0.0f;
  const std::uint8_t* x = data.data();
  float sum = 0.0f;
  for (std::size_t i = 0; i < n; ++i) sum += static_cast<float>(x[i]);
  const float mean = sum / static_cast<float>(n);
  float num = 0.0f;
  float den = 0.0f;
  float d_next = static_cast<float>(x[0]) - mean;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const float d = d_next;
    d_next = static_cast<float>(x[i + 1]) - mean;
    num += d * d_next;
    den += d * d;
  }
  return den > 0.0f ? num / den : 0.0f;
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
