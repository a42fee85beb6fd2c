// Counting adapters.
#include "tool/stream_adapters.h"

namespace zarvin::tool {

Result<std::size_t> CountingSource::read(std::span<std::uint8_t> out) {
  Result<std::size_t> n = inner_.read(out);
  if (n) count_ += *n;
  return n;
}

Status CountingSink::write(std::span<const std::uint8_t> bytes) {
  Status s = inner_.write(bytes);
  if (s) count_ += bytes.size();
  return s;
}

}  // namespace zarvin::tool
