// The big buffers of a stream: allocated without a zero fill, and handed back after each
// frame so that the next frame reuses their pages (a fresh buffer costs a page fault per
// 4 KiB; a vector would also zero it first).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zarvin {

// Room for bytes that are written before they are read; its contents start unspecified.
class ByteBuffer {
 public:
  // At least `n` bytes of room; the bytes held before may be lost. Throws std::bad_alloc.
  void ensure(std::size_t n) {
    if (n <= capacity_) return;
    bytes_.reset();
    bytes_.reset(new std::uint8_t[n]);
    capacity_ = n;
  }
  [[nodiscard]] std::uint8_t* data() noexcept { return bytes_.get(); }
  [[nodiscard]] const std::uint8_t* data() const noexcept { return bytes_.get(); }
  [[nodiscard]] std::size_t capacity() const noexcept { return capacity_; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t capacity_ = 0;
};

// Buffers of one kind given back by finished frames, for the next ones. Calling thread only.
template <typename Buffer>
class Recycler {
 public:
  [[nodiscard]] Buffer take() {
    if (free_.empty()) return {};
    Buffer b = std::move(free_.back());
    free_.pop_back();
    return b;
  }
  void give(Buffer&& buffer) { free_.push_back(std::move(buffer)); }

 private:
  std::vector<Buffer> free_;
};

}  // namespace zarvin
