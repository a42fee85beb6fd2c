// Byte sources and sinks over file descriptors, and the small adapters the tool puts
// around them (counting, discarding).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/stream.h"

namespace zarvin::tool {

// Reads an open descriptor (not owned) until end of file, retrying interrupted reads. A
// failure is kIoError "read error: <reason>".
class FdSource final : public ByteSource {
 public:
  explicit FdSource(int fd) noexcept : fd_(fd) {}
  [[nodiscard]] Result<std::size_t> read(std::span<std::uint8_t> out) override;

 private:
  int fd_;
};

// Writes everything to an open descriptor (not owned), retrying short and interrupted
// writes. A failure (a full disk, a closed pipe) is kIoError "write error on <name>:
// <reason>"; nothing is reported written that was not.
class FdSink final : public ByteSink {
 public:
  FdSink(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  [[nodiscard]] Status write(std::span<const std::uint8_t> bytes) override;

 private:
  int fd_;
  std::string name_;
};

// Takes every byte and keeps none (for -t).
class NullSink final : public ByteSink {
 public:
  [[nodiscard]] Status write(std::span<const std::uint8_t>) override { return {}; }
};

// Counts what passes through to `inner`.
class CountingSource final : public ByteSource {
 public:
  explicit CountingSource(ByteSource& inner) noexcept : inner_(inner) {}
  [[nodiscard]] Result<std::size_t> read(std::span<std::uint8_t> out) override;
  [[nodiscard]] std::uint64_t count() const noexcept { return count_; }

 private:
  ByteSource& inner_;
  std::uint64_t count_ = 0;
};

class CountingSink final : public ByteSink {
 public:
  explicit CountingSink(ByteSink& inner) noexcept : inner_(inner) {}
  [[nodiscard]] Status write(std::span<const std::uint8_t> bytes) override;
  [[nodiscard]] std::uint64_t count() const noexcept { return count_; }

 private:
  ByteSink& inner_;
  std::uint64_t count_ = 0;
};

}  // namespace zarvin::tool
