// The counting kernels of the statistics against their value-by-value models: the same
// integers for every lane count, channel count, block boundary and residual width.
#include "engine/codec/internal/statistics_kernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/codec/codec_data.h"

namespace zarvin::codec::statistics_kernels {
namespace {

using testing::Bytes;

// Values of every kind of residual: a slow walk (narrow), wide noise (the top bit set, and
// widths past 2^24, where a float rounds), and jumps between the extremes.
Bytes values_of(int kind, std::size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  Bytes b(n);
  std::uint64_t walk = rng();
  for (std::size_t i = 0; i < n; i += 8) {
    std::uint64_t w = 0;
    switch (kind) {
      case 0: walk += rng() % 7 - 3; w = walk * 0x0001000100010001ull; break;
      case 1: w = rng(); break;
      default: w = (rng() & 1) != 0 ? ~std::uint64_t{0} - rng() % 5 : rng() % 5; break;
    }
    for (std::size_t j = 0; j < 8 && i + j < n; ++j) b[i + j] = static_cast<std::uint8_t>(w >> (8 * j));
  }
  return b;
}

#if defined(__SSE2__)
template <typename W>
void check_widths_by_lanes() {
  constexpr std::size_t kMaxLanes = 16 / sizeof(W);
  for (int kind = 0; kind < 3; ++kind) {
    for (std::size_t m : {std::size_t{16}, std::size_t{256 + 16}, std::size_t{1024}}) {
      const Bytes data = values_of(kind, kMaxLanes * (m * sizeof(W) + 24), 11 + static_cast<unsigned>(kind));
      for (std::size_t channels : {1, 2}) {
        for (std::size_t count : {std::size_t{1}, std::size_t{3}, kMaxLanes}) {
          // Pieces at odd distances, as a sample's pieces lie in a segment.
          const std::uint8_t* pieces[kMaxLanes];
          WidthSums model{};
          for (std::size_t k = 0; k < count; ++k) {
            pieces[k] = data.data() + k * (m * sizeof(W) + 24) + 2 * k + 1;
            add_widths<W>(pieces[k], m, channels, model);
          }
          WidthSums lanes{};
          add_widths_by_lanes<W>(pieces, count, m, channels, lanes);
          ASSERT_EQ(lanes, model) << sizeof(W) << "-byte values, kind " << kind << ", m " << m << ", channels "
                                  << channels << ", pieces " << count;
        }
      }
    }
  }
}

TEST(StatisticsKernels, WidthsByLanesMatchValueByValue) {
  check_widths_by_lanes<std::uint16_t>();
  check_widths_by_lanes<std::uint32_t>();
}
#endif

TEST(StatisticsKernels, RepeatsByVectorsMatchByteByByte) {
  // Lengths around the 16-byte rows and the 255-row sums; a constant run matches at every
  // lag on every row, the most an 8-bit sum must hold.
  const std::size_t first = kMaxRecordStride;
  for (std::size_t n : {first, first + 1, first + 15, first + 16, first + 16 * 255, first + 16 * 256 + 7, std::size_t{9000}}) {
    for (int kind = 0; kind < 3; ++kind) {
      Bytes d = kind == 0 ? Bytes(n, 7) : kind == 1 ? testing::records24(n) : testing::noise_bytes(n);
      RepeatCounts model{};
      add_repeats(d.data(), first, n, model);
      RepeatCounts vectors{};
      add_repeats_by_vectors(d.data(), n, vectors);
      ASSERT_EQ(vectors, model) << "n " << n << ", kind " << kind;
    }
  }
}

template <typename W>
void check_rotated_planes() {
  constexpr unsigned kBits = 8 * sizeof(W);
  std::mt19937_64 rng(5);
  std::vector<W> z(3000);
  for (W& v : z) v = static_cast<W>(rng() >> (rng() % kBits));  // every width
  for (unsigned base : {0u, 1u, 5u, kBits / 2 + 3, kBits - 1 - RotatedPlaneCounts<W>::kSpan}) {
    RotatedPlaneCounts<W> counts(base);
    for (W v : z) counts.add(v);
    for (unsigned rotation : {0u, base, base + 1, base + 2}) {
      for (std::size_t j = 0; j < sizeof(W); ++j) {
        ByteCounts model{};
        for (W v : z) ++model[static_cast<std::uint8_t>(std::rotr(v, static_cast<int>(rotation)) >> (8 * j))];
        ASSERT_EQ(counts.plane(rotation, j), model)
            << sizeof(W) << "-byte values, base " << base << ", rotation " << rotation << ", plane " << j;
      }
    }
  }
}

TEST(StatisticsKernels, RotatedPlanesMatchTheirBytes) {
  check_rotated_planes<std::uint16_t>();
  check_rotated_planes<std::uint32_t>();
  check_rotated_planes<std::uint64_t>();
}

}  // namespace
}  // namespace zarvin::codec::statistics_kernels
