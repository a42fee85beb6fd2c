// A work buffer kept across segments: it grows to the largest segment a worker sees and is
// then reused, so coding a segment allocates nothing once the worker is warm.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>

namespace zarvin::codec {

// Gives back a block of aligned operator new.
struct AlignedBlockRelease {
  std::size_t align = 1;
  void operator()(std::uint8_t* p) const noexcept { ::operator delete(p, std::align_val_t{align}); }
};

class ReusedBytes {
 public:
  // `n` bytes whose contents are unspecified, or nullopt when the heap cannot supply them
  // (the buffer is then empty). The span stays valid until the next call.
  [[nodiscard]] std::optional<std::span<std::uint8_t>> get(std::size_t n) noexcept {
    if (n > capacity_ || !bytes_) {
      bytes_.reset();
      capacity_ = 0;
      // A segment's buffer in huge pages where the system gives them on request: a fresh
      // one then costs a fault per 2 MiB, not per 4 KiB. Workers that fault their first
      // buffers at once contend for the kernel's page lists, which made a few-segment
      // stream slower on many threads than on one.
      const bool huge = n >= kHugePage;
      const std::size_t length = huge ? (n + kHugePage - 1) / kHugePage * kHugePage : (n > 0 ? n : 1);
      const std::size_t align = huge ? kHugePage : kLineAlign;
      bytes_ = Bytes(static_cast<std::uint8_t*>(::operator new(length, std::align_val_t{align}, std::nothrow)),
                     AlignedBlockRelease{align});
      if (!bytes_) return std::nullopt;
      if (huge) (void)::madvise(bytes_.get(), length, MADV_HUGEPAGE);  // advice only
      capacity_ = length;
    }
    return std::span<std::uint8_t>(bytes_.get(), n);
  }

 private:
  static constexpr std::size_t kHugePage = 2 * 1024 * 1024;
  static constexpr std::size_t kLineAlign = 64;
  using Bytes = std::unique_ptr<std::uint8_t, AlignedBlockRelease>;
  Bytes bytes_;
  std::size_t capacity_ = 0;
};

}  // namespace zarvin::codec
