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
    if (!n || *n > 0 || out.empty()) return n;
    ++current_;
  }
  return std::size_t{0};
}

Status ComparingSink::write(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kStep = 1 << 20;
  while (matches_ && !bytes.empty()) {
    buffer_.resize(std::min(kStep, bytes.size()));
    Result<std::size_t> n = expected_.read(buffer_);
    if (!n) return n.status();
    if (*n == 0 || !std::equal(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(*n), bytes.begin())) {
      matches_ = false;
      break;
    }
    bytes = bytes.subspan(*n);
  }
  return {};
}

Result<bool> ComparingSink::at_end() {
  std::uint8_t byte = 0;
  Result<std::size_t> n = expected_.read(std::span(&byte, 1));
  if (!n) return n.status();
  return *n == 0;
}

}  // namespace zarvin::tool
