// Heap buffers that report exhaustion as a value instead of throwing.
#include "common/scratch.h"

#include <new>

namespace zarvin {

Scratch allocate_scratch(std::size_t n) noexcept {
  return Scratch(new (std::nothrow) std::uint8_t[n == 0 ? 1 : n]);
}

std::optional<std::vector<std::uint8_t>> allocate_bytes(std::size_t n) noexcept {
  try {
    return std::vector<std::uint8_t>(n);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  } catch (const std::length_error&) {
    return std::nullopt;
  }
}

}  // namespace zarvin
