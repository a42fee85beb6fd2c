// Byte source and sink over a file descriptor.
#include "engine/fd_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

namespace zarvin {
namespace {

// The most one write(2) is handed. The kernel sizes the page-cache blocks of a file
// written to by the length of each write: a whole 32 MiB chunk at once made it take 2 MiB
// blocks, which a machine whose free memory goes back to its host between runs
// (a virtual machine with free-page reporting) has to fault in afresh, so a decode that
// followed the freeing of as much memory ran several times slower. Pieces of 1 MiB take
// smaller blocks, which are found warm, and cost no more calls than matter.
constexpr std::size_t kWritePiece = 1024 * 1024;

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
    const ssize_t n = ::write(fd_, bytes.data(), std::min(bytes.size(), kWritePiece));
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_error("write error", errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace zarvin
