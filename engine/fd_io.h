// Byte source and sink over an open file descriptor (a file, a pipe, a terminal). The
// descriptor stays the caller's: these neither open nor close it.
#pragma once

#include <cstdint>
#include <ctime>

#include "engine/stream.h"

namespace zarvin {

// Reads with read(2), retrying when a signal interrupts it and waiting (poll) while a
// non-blocking descriptor has nothing ready. A failure is kIoError, "read error: <system
// reason>".
class FileDescriptorSource final : public ByteSource {
 public:
  explicit FileDescriptorSource(int fd) noexcept : fd_(fd) {}
  [[nodiscard]] Result<std::size_t> read(std::span<std::uint8_t> out) override;

 private:
  int fd_;
};

// Reads a regular file through a read-only mapping of it, from the descriptor's offset
// when made to its length then, and lends what it maps (a decoder uses each frame, a
// compressor each chunk, where it lies: no copy, no buffer); a descriptor of any other
// kind, a file with less than 1 MiB to go, or one that cannot be mapped, is read with
// read(2) as FileDescriptorSource does, and nothing is lent. The descriptor's offset is
// left after the bytes taken. Pages leave the resident set once released, and those far
// behind the position as it advances (a lent span there stays valid: its pages are read
// again from the file), so the resident size is bounded whatever the file's length. Meant
// for a file nobody shortens while it is read: a page cut off from the mapping raises
// SIGBUS when touched.
class MappedFileSource final : public ByteSource {
 public:
  explicit MappedFileSource(int fd) noexcept;
  ~MappedFileSource() override;
  MappedFileSource(const MappedFileSource&) = delete;
  MappedFileSource& operator=(const MappedFileSource&) = delete;
  [[nodiscard]] Result<std::size_t> read(std::span<std::uint8_t> out) override;
  [[nodiscard]] std::optional<std::span<const std::uint8_t>> lend(std::size_t n) override;
  // The whole pages of the mapping up to the end of `lent` leave the resident set (a span
  // this source did not lend is ignored).
  void release(std::span<const std::uint8_t> lent) noexcept override;
  // Whether it maps the file (and lends), rather than reading it.
  [[nodiscard]] bool lends() const noexcept { return map_ != nullptr; }
  // Whether the mapped file's length and modification time are still those it had when it
  // was mapped (false when that cannot be told): one written to meanwhile may have shown a
  // reader that took its bytes twice two different versions. True when nothing is mapped.
  [[nodiscard]] bool unchanged() const noexcept;

 private:
  // Lets the pages of [released_, upto) go; `upto` a page boundary.
  void release_upto(std::size_t upto) noexcept;

  FileDescriptorSource plain_;
  int fd_;
  void* map_ = nullptr;         // null: read with read(2)
  std::size_t map_length_ = 0;  // from map_offset_, a page boundary
  std::uint64_t map_offset_ = 0;
  std::size_t at_ = 0;        // the next byte, from map_
  std::size_t end_ = 0;       // the file's end when mapped, from map_
  std::size_t released_ = 0;  // pages before it left the resident set
  std::size_t page_ = 0;
  std::int64_t mapped_size_ = 0;  // the file's length and modification time when mapped
  timespec mapped_time_{};
};

// Writes with write(2), at most 1 MiB a call, until every byte is taken, retrying when a
// signal interrupts it and waiting (poll) while a non-blocking descriptor is full. A
// failure is kIoError, "write error: <system reason>".
class FileDescriptorSink final : public ByteSink {
 public:
  explicit FileDescriptorSink(int fd) noexcept : fd_(fd) {}
  [[nodiscard]] Status write(std::span<const std::uint8_t> bytes) override;

 private:
  int fd_;
};

}  // namespace zarvin
