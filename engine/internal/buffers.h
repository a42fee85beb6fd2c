// The big buffers of a stream: allocated without a zero fill, in huge pages where the
// system gives them on request, and handed back after each frame so that the next frame
// reuses their pages. A fresh buffer costs a page fault per 4 KiB page (a vector would
// also zero it first): on a stream of a few frames, where nothing is reused yet, those
// faults took more time than decoding.
#pragma once

#include <sys/mman.h>

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <vector>

namespace zarvin {

// Gives back a block of aligned operator new.
struct AlignedRelease {
  std::size_t align = 1;
  void operator()(std::uint8_t* p) const noexcept { ::operator delete(p, std::align_val_t{align}); }
};

// Room for bytes that are written before they are read; its contents start unspecified.
class ByteBuffer {
 public:
  // At least `n` bytes of room; the bytes held before may be lost. Throws std::bad_alloc.
  void ensure(std::size_t n) {
    if (n <= capacity_) return;
    bytes_.reset();
    capacity_ = 0;
    const bool huge = n >= kHugePage;
    const std::size_t length = huge ? (n + kHugePage - 1) / kHugePage * kHugePage : n;
    const std::size_t align = huge ? kHugePage : kLineAlign;
    bytes_ = Bytes(static_cast<std::uint8_t*>(::operator new(length, std::align_val_t{align})), AlignedRelease{align});
    // Advice only: without huge pages the buffer is as good, in small ones.
    if (huge) (void)::madvise(bytes_.get(), length, MADV_HUGEPAGE);
    capacity_ = length;
  }
  [[nodiscard]] std::uint8_t* data() noexcept { return bytes_.get(); }
  [[nodiscard]] const std::uint8_t* data() const noexcept { return bytes_.get(); }
  [[nodiscard]] std::size_t capacity() const noexcept { return capacity_; }

 private:
  static constexpr std::size_t kHugePage = 2 * 1024 * 1024;
  static constexpr std::size_t kLineAlign = 64;
  using Bytes = std::unique_ptr<std::uint8_t, AlignedRelease>;
  Bytes bytes_;
  std::size_t capacity_ = 0;
};

// Faults in the pages of [p, p + n) that are not there yet, as writing them would, without
// changing a byte of those that are: run on an idle worker ahead of a thread that fills a
// fresh buffer, it takes the kernel's page zeroing off that thread. Advice only.
inline void populate_pages(std::uint8_t* p, std::size_t n) noexcept {
  constexpr std::uintptr_t kPage = 4096;
  const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(p) + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(p) + n;
  if (end > start) (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
}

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
  // Lets every buffer held go.
  void clear() noexcept { free_.clear(); }
  // Lets the buffers held beyond the first `n` go.
  void keep_at_most(std::size_t n) noexcept {
    if (free_.size() > n) free_.resize(n);
  }

 private:
  std::vector<Buffer> free_;
};

}  // namespace zarvin
