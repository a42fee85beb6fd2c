// Byte source and sink over a file descriptor.
#include "engine/fd_io.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// How far behind its position a mapped source keeps its pages resident (well beyond the
// frames a decode keeps in flight), and the step in which it lets older ones go.
constexpr std::size_t kKeptBehind = 256 * 1024 * 1024;
constexpr std::size_t kReleaseStep = 64 * 1024 * 1024;
// Shorter files are read: their mapping would cost more calls than their copy.
constexpr std::uint64_t kShortestMapped = 1024 * 1024;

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

}  // namespace

Result<std::size_t> FileDescriptorSource::read(std::span<std::uint8_t> out) {
  for (;;) {
    const ssize_t n = ::read(fd_, out.data(), out.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    const int error = errno;
    if (!again(fd_, error, POLLIN)) return io_error("read error", error);
  }
}

MappedFileSource::MappedFileSource(int fd) noexcept : plain_(fd), fd_(fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  const off_t start = ::lseek(fd, 0, SEEK_CUR);
  if (start < 0 || start >= st.st_size || static_cast<std::uint64_t>(st.st_size - start) < kShortestMapped) return;
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return;
  const std::uint64_t offset = static_cast<std::uint64_t>(start) / static_cast<std::uint64_t>(page) *
                               static_cast<std::uint64_t>(page);
  const std::uint64_t length = static_cast<std::uint64_t>(st.st_size) - offset;
  if (length > SIZE_MAX) return;
  void* map = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(offset));
  if (map == MAP_FAILED) return;
  // Advice only: the pages are read once, front to back.
  (void)::madvise(map, static_cast<std::size_t>(length), MADV_SEQUENTIAL);
  map_ = map;
  mapped_size_ = st.st_size;
  mapped_time_ = st.st_mtim;
  map_length_ = static_cast<std::size_t>(length);
  map_offset_ = offset;
  page_ = static_cast<std::size_t>(page);
  at_ = static_cast<std::size_t>(static_cast<std::uint64_t>(start) - offset);
  end_ = map_length_;
}

MappedFileSource::~MappedFileSource() {
  if (map_ == nullptr) return;
  ::munmap(map_, map_length_);
  (void)::lseek(fd_, static_cast<off_t>(map_offset_ + at_), SEEK_SET);
}

Result<std::size_t> MappedFileSource::read(std::span<std::uint8_t> out) {
  if (map_ == nullptr) return plain_.read(out);
  const std::optional<std::span<const std::uint8_t>> lent = lend(out.size());
  if (!lent->empty()) std::memcpy(out.data(), lent->data(), lent->size());
  return lent->size();
}

std::optional<std::span<const std::uint8_t>> MappedFileSource::lend(std::size_t n) {
  if (map_ == nullptr) return std::nullopt;
  const std::size_t length = std::min(n, end_ - at_);
  const std::span<const std::uint8_t> lent(static_cast<const std::uint8_t*>(map_) + at_, length);
  at_ += length;
  if (at_ >= released_ + kKeptBehind + kReleaseStep) release_upto((at_ - kKeptBehind) / page_ * page_);
  return lent;
}

bool MappedFileSource::unchanged() const noexcept {
  if (map_ == nullptr) return true;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return false;
  return st.st_size == mapped_size_ && st.st_mtim.tv_sec == mapped_time_.tv_sec &&
         st.st_mtim.tv_nsec == mapped_time_.tv_nsec;
}

void MappedFileSource::release(std::span<const std::uint8_t> lent) noexcept {
  if (map_ == nullptr) return;
  const auto start = reinterpret_cast<std::uintptr_t>(map_);
  const auto end = reinterpret_cast<std::uintptr_t>(lent.data()) + lent.size();
  if (lent.empty() || reinterpret_cast<std::uintptr_t>(lent.data()) < start || end > start + at_) return;
  release_upto((end - start) / page_ * page_);
}

void MappedFileSource::release_upto(std::size_t upto) noexcept {
  if (upto <= released_) return;
  // Advice only: a private read-only mapping gives the pages back from the file.
  (void)::madvise(static_cast<std::uint8_t*>(map_) + released_, upto - released_, MADV_DONTNEED);
  released_ = upto;
}

Status FileDescriptorSink::write(std::span<const std::uint8_t> bytes) {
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

}  // namespace zarvin
