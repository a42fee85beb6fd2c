// Descriptor-backed byte sources and sinks.
#include "tool/byte_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zarvin::tool {

Result<std::size_t> FdSource::read(std::span<std::uint8_t> out) {
  // A short read is not the end: fill as much of `out` as the descriptor gives before
  // it reports end of file, so callers see full buffers from pipes too.
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t n = ::read(fd_, out.data() + filled, out.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status(StatusCode::kIoError, std::string("read error: ") + std::strerror(errno));
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  return filled;
}

Status FdSink::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return {StatusCode::kIoError, "write error on " + name_ + ": " + std::strerror(errno)};
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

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
