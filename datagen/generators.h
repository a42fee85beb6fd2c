// Synthetic 10 MiB-class data sets shared by the benchmark and the trial programs:
// blockchain-like records, a random-walk sensor series and a mixed staircase /
// sensor / noise set. All draw from the platform's rand() in a fixed order, so a
// caller that seeds with srand(42) first gets the same bytes on every run.
#pragma once

#include <cstdint>
#include <span>

namespace zarvin {

inline constexpr std::uint32_t kBlockTimestampBase = 1698700600;
inline constexpr std::uint32_t kBlockInterval = 600;
inline constexpr std::size_t kStaircaseStep = 1024;  // bytes per staircase value

// Fills buf with blocks b = 1, 2, ... cut at the end of buf (a field that does not fit
// whole is cut). Returns the number of the block in progress when the buffer ended,
// plus one (1 for an empty buffer).
std::size_t generate_blockchain_data(std::span<std::uint8_t> buf);

// Writes floor(size / 8) random-walk doubles, little-endian, two rand() draws each;
// the trailing size % 8 bytes are left as they are. Returns the number of doubles.
std::size_t generate_timeseries_data(std::span<std::uint8_t> buf);

// Region sizes of the mixed data set.
struct MixedLayout {
  std::size_t structured;  // staircase bytes
  std::size_t correlated;  // sensor-series bytes
  std::size_t random;      // noise bytes
};
[[nodiscard]] MixedLayout mixed_layout(std::size_t size) noexcept;

// Staircase (byte i = (i / 1024) mod 256) over the first 30 %, a fresh sensor series over
// the next 40 %, rand() noise over the rest. `series` fills the sensor region, so a caller
// can wrap generate_timeseries_data (the benchmark prints progress around it).
using SeriesGenerator = std::size_t (*)(std::span<std::uint8_t>);
MixedLayout generate_mixed_data(std::span<std::uint8_t> buf, SeriesGenerator series = generate_timeseries_data);

// Byte i = (i >> 10) mod 256 over the whole span, for a span starting at input offset 0.
void fill_staircase(std::span<std::uint8_t> buf) noexcept;

// Each byte rand() mod 256, in order.
void fill_random(std::span<std::uint8_t> buf) noexcept;

}  // namespace zarvin
