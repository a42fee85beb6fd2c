// A work buffer kept across segments: it grows to the largest segment a worker sees and is
// then reused, so coding a segment allocates nothing once the worker is warm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "common/scratch.h"

namespace zarvin::codec {

class ReusedBytes {
 public:
  // `n` bytes whose contents are unspecified, or nullopt when the heap cannot supply them
  // (the buffer is then empty). The span stays valid until the next call.
  [[nodiscard]] std::optional<std::span<std::uint8_t>> get(std::size_t n) noexcept {
    if (n > capacity_ || !bytes_) {
      bytes_ = allocate_scratch(n);
      capacity_ = bytes_ ? n : 0;
      if (!bytes_) return std::nullopt;
    }
    return std::span<std::uint8_t>(bytes_.get(), n);
  }

 private:
  Scratch bytes_;
  std::size_t capacity_ = 0;
};

}  // namespace zarvin::codec
