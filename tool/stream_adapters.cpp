// Counting, chaining and comparing adapters.
#include "tool/stream_adapters.h"

#include <algorithm>

namespace zarvin::tool {

Result<std::size_t> CountingSource::read(std::span<std::uint8_t> out) {
  Result<std::size_t> n = inner_.read(out);
  if (n) count_ += *n;
  return n;
}

std::optional<std::span<const std::uint8_t>> CountingSource::lend(std::size_t n) {
  std::optional<std::span<const std::uint8_t>> lent = inner_.lend(n);
  if (lent) count_ += lent->size();
  return lent;
}

// Bytes count only after `inner` took the whole span. failed_ is never reset, so it still tells
// after later writes.
Status CountingSink::write(std::span<const std::uint8_t> bytes) {
  Status s = inner_.write(bytes);
  if (s) {
    count_ += bytes.size();
  } else {
    failed_ = true;
  }
  return s;
}

Result<std::size_t> ChainedSource::read(std::span<std::uint8_t> out) {
  while (current_ < parts_.size()) {
    Result<std::size_t> n = parts_[current_]->read(out);
    // Zero bytes for a non-empty buffer mean that this part has ended. An empty `out` returns
    // early, since its zero says nothing about the end. A failure also leaves current_ on the same
    // part.
    if (!n || *n > 0 || out.empty()) return n;
    ++current_;
  }
  return std::size_t{0};
}

// A mismatch is not a failed write: the status stays good, matches_ turns false for good, and
// later writes skip the comparison.
Status ComparingSink::write(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kStep = 1 << 20;
  while (matches_ && !bytes.empty()) {
    // Never more than is left of `bytes`, so the comparison cannot run past it. Shorter pieces
    // just take more rounds.
    const std::size_t want = std::min(kStep, bytes.size());
    std::optional<std::span<const std::uint8_t>> next = expected_.lend(want);
    const bool lent = next.has_value();
    if (!lent) {
      buffer_.resize(want);
      Result<std::size_t> n = expected_.read(buffer_);
      if (!n) return n.status();
      next = std::span<const std::uint8_t>(buffer_).first(*n);
    }
    // An empty piece means `expected` ended first, which is a mismatch.
    if (next->empty() || !std::equal(next->begin(), next->end(), bytes.begin())) {
      matches_ = false;
      break;
    }
    if (lent) expected_.release(*next);
    bytes = bytes.subspan(next->size());
  }
  return {};
}

Result<bool> ComparingSink::at_end() {
  if (std::optional<std::span<const std::uint8_t>> lent = expected_.lend(1)) return lent->empty();
  std::uint8_t byte = 0;
  Result<std::size_t> n = expected_.read(std::span(&byte, 1));
  if (!n) return n.status();
  return *n == 0;
}

}  // namespace zarvin::tool
