// The file descriptor calls: a stream between two open descriptors, with bounded memory.
// They block as their contract says whatever the descriptors' flags: a descriptor its
// owner set non-blocking is waited for (poll) where a read or write would block.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

#include <zarvin/zarvin.h>

#include "api/internal/c_bridge.h"
#include "api/internal/options.h"
#include "engine/stream.h"

using zarvin::api::guarded;

namespace zarvin::api {
namespace {

// The most one write(2) is handed, as the engine's descriptor sink: smaller page-cache
// blocks for a file written to.
constexpr std::size_t kWritePiece = 1024 * 1024;

Status io_error(const char* what, int error) {
  return {StatusCode::kIoError, std::string(what) + ": " + std::generic_category().message(error)};
}

// Whether the call that failed with `error` is worth another try: interrupted by a signal,
// or a non-blocking descriptor that was not ready (then waited for until it is, or hangs
// up: the next call says which).
bool again(int fd, int error, short events) noexcept {
  if (error == EINTR) return true;
  if (error != EAGAIN && error != EWOULDBLOCK) return false;
  pollfd ready{fd, events, 0};
  while (::poll(&ready, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

class WaitingSource final : public ByteSource {
 public:
  explicit WaitingSource(int fd) noexcept : fd_(fd) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    for (;;) {
      const ssize_t n = ::read(fd_, out.data(), out.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      const int error = errno;
      if (!again(fd_, error, POLLIN)) return io_error("read error", error);
    }
  }

 private:
  int fd_;
};

class WaitingSink final : public ByteSink {
 public:
  explicit WaitingSink(int fd) noexcept : fd_(fd) {}
  Status write(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), std::min(bytes.size(), kWritePiece));
      if (n < 0) {
        const int error = errno;
        if (!again(fd_, error, POLLOUT)) return io_error("write error", error);
        continue;
      }
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
  }

 private:
  int fd_;
};

}  // namespace
}  // namespace zarvin::api

extern "C" zarvin_code zarvin_compress_fd(int in_fd, int out_fd, const zarvin_options* options, zarvin_error* error) {
  return guarded(error, [&]() -> zarvin::Status {
    zarvin::Result<zarvin::api::CheckedOptions> checked = zarvin::api::check_compress_options(options);
    if (!checked) return checked.status();
    zarvin::api::WaitingSource in(in_fd);
    zarvin::api::WaitingSink out(out_fd);
    return zarvin::compress_stream(in, out, zarvin::api::stream_compress_options(*checked));
  });
}

extern "C" zarvin_code zarvin_decompress_fd(int in_fd, int out_fd, const zarvin_options* options, zarvin_error* error) {
  return guarded(error, [&]() -> zarvin::Status {
    zarvin::Result<zarvin::api::CheckedOptions> checked = zarvin::api::check_decompress_options(options);
    if (!checked) return checked.status();
    zarvin::api::WaitingSource in(in_fd);
    zarvin::api::WaitingSink out(out_fd);
    return zarvin::decompress_stream(in, out, zarvin::api::stream_decompress_options(*checked));
  });
}
