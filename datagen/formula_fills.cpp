// Formula-generated buffers.
#include "datagen/formula_fills.h"

namespace zarvin {

void fill_linear(std::span<std::uint8_t> buf, std::uint8_t step) noexcept {
  for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<std::uint8_t>(step * i);
}

void fill_fibonacci(std::span<std::uint8_t> buf) noexcept {
  for (std::size_t i = 0; i < buf.size(); ++i) {
    buf[i] = i < 2 ? 1 : static_cast<std::uint8_t>(buf[i - 1] + buf[i - 2]);
  }
}

void fill_cycle(std::span<std::uint8_t> buf, std::span<const std::uint8_t> cycle) noexcept {
  for (std::size_t i = 0; i < buf.size(); ++i) buf[i] = cycle[i % cycle.size()];
}

}  // namespace zarvin
