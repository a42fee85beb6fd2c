// Formula-generated buffers.
#include "datagen/formula_fills.h"

namespace zarvin {

void fill_linear(std::span<std::uint8_t> buf, std::uint8_t step) noexcept {
  for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<std::uint8_t>(step * i);
}

void fill_fibonacci(std::span<std::uint8_t> buf) noexcept {
  for (std::size_t i = 0; i < buf.size() && i < 2; ++i) buf[i] = 1;
  for (std::size_t i = 2; i < buf.size(); ++i) buf[i] = static_cast<std::uint8_t>(buf[i - 1] + buf[i - 2]);
}

void fill_cycle(std::span<std::uint8_t> buf, std::span<const std::uint8_t> cycle) noexcept {
  // A running position instead of i % size: no division per byte.
  std::size_t k = 0;
  for (std::uint8_t& b : buf) {
    b = cycle[k];
    if (++k == cycle.size()) k = 0;
  }
}

}  // namespace zarvin
