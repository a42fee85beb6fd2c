// Byte source and sink over an open file descriptor (a file, a pipe, a terminal). The
// descriptor stays the caller's: these neither open nor close it.
#pragma once

#include "engine/stream.h"

namespace zarvin {

// Reads with read(2), retrying when a signal interrupts it. A failure is kIoError,
// "read error: <system reason>".
class FileDescriptorSource final : public ByteSource {
 public:
  explicit FileDescriptorSource(int fd) noexcept : fd_(fd) {}
  [[nodiscard]] Result<std::size_t> read(std::span<std::uint8_t> out) override;

 private:
  int fd_;
};

// Writes with write(2), at most 1 MiB a call, until every byte is taken, retrying when a
// signal interrupts it. A failure is kIoError, "write error: <system reason>".
class FileDescriptorSink final : public ByteSink {
 public:
  explicit FileDescriptorSink(int fd) noexcept : fd_(fd) {}
  [[nodiscard]] Status write(std::span<const std::uint8_t> bytes) override;

 private:
  int fd_;
};

}  // namespace zarvin
