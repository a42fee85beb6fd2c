// Assertions and guarded buffers shared by the fuzz targets. A failed check prints what
// went wrong and aborts, so libFuzzer records the input as a crash.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

namespace zarvin::fuzz {

[[noreturn]] inline void check_failed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
  std::abort();
}

#define FUZZ_CHECK(cond) \
  ((cond) ? static_cast<void>(0) : ::zarvin::fuzz::check_failed(#cond, __FILE__, __LINE__))

// Whether an empty GuardedBuffer hands out a null pointer (the default: an empty
// std::vector or a default std::span does, and callees must accept it) or a non-null
// zero-length block (ZARVIN_FUZZ_EMPTY_NONNULL=1, to fuzz past a known null-pointer finding).
inline bool empty_buffers_are_null() {
  static const bool null = [] {
    const char* v = std::getenv("ZARVIN_FUZZ_EMPTY_NONNULL");
    return v == nullptr || v[0] != '1';
  }();
  return null;
}

// A heap block of exactly `size` bytes, so AddressSanitizer reports a write one past
// its end (a std::vector may hold spare capacity behind its size). Filled with `fill`
// so that bytes a callee was not supposed to write can be told apart.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(std::size_t size, std::uint8_t fill = 0xA5)
      : size_(size), bytes_(new std::uint8_t[size]) {
    if (size != 0) std::memset(bytes_.get(), fill, size);
  }
  std::uint8_t* data() noexcept { return size_ == 0 && empty_buffers_are_null() ? nullptr : bytes_.get(); }
  const std::uint8_t* data() const noexcept {
    return size_ == 0 && empty_buffers_are_null() ? nullptr : bytes_.get();
  }
  std::size_t size() const noexcept { return size_; }
  std::span<std::uint8_t> span() noexcept { return {data(), size_}; }
  std::span<const std::uint8_t> span() const noexcept { return {data(), size_}; }
  std::span<const std::uint8_t> first(std::size_t n) const noexcept { return span().first(n); }

 private:
  std::size_t size_;
  std::unique_ptr<std::uint8_t[]> bytes_;
};

inline bool same_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

}  // namespace zarvin::fuzz
