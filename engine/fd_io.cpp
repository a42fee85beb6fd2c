// Byte source and sink over a file descriptor.
#include "engine/fd_io.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace zarvin {
namespace {

Status io_error(const char* what, int error) {
  return {StatusCode::kIoError, std::string(what) + ": " + std::generic_category().message(error)};
}

}  // namespace

Result<std::size_t> FileDescriptorSource::read(std::span<std::uint8_t> out) {
  for (;;) {
    const ssize_t n = ::read(fd_, out.data(), out.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return io_error("read error", errno);
  }
}

Status FileDescriptorSink::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_error("write error", errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace zarvin
