// Byte source and sink over memory.
#include <algorithm>
#include <new>

#include "engine/stream.h"

namespace zarvin {

// Short only when the input runs out: with 5 bytes left, a read of 8 gives 5, the next 0.
Result<std::size_t> MemorySource::read(std::span<std::uint8_t> out) {
  const std::size_t n = std::min(out.size(), bytes_.size());
  std::copy_n(bytes_.begin(), n, out.begin());
  bytes_ = bytes_.subspan(n);
  return n;
}

// Nothing is copied: the view points into the source's memory and must not outlive it. At the end
// it is empty, not nullopt.
std::optional<std::span<const std::uint8_t>> MemorySource::lend(std::size_t n) {
  const std::span<const std::uint8_t> lent = bytes_.first(std::min(n, bytes_.size()));
  bytes_ = bytes_.subspan(lent.size());
  return lent;
}

Status MemorySink::write(std::span<const std::uint8_t> bytes) {
  try {
    // `bytes` must not point into `bytes_` itself, which may reallocate here.
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  } catch (const std::bad_alloc&) {
    return {StatusCode::kOutOfMemory, "out of memory"};
  }
  return {};
}

}  // namespace zarvin
