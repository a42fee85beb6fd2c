// The small adapters the tool puts around the engine's byte sources and sinks: counting
// what passes, and discarding it (-t). Descriptors are read and written by engine/fd_io.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/stream.h"

namespace zarvin::tool {

// Compares every byte written with the next bytes of `expected` (where they lie when it
// lends them); matches() is true when everything written so far equalled it. A read
// failure of `expected` is the write's failure. For the check before --rm removes a source.
class ComparingSink final : public ByteSink {
 public:
  explicit ComparingSink(ByteSource& expected) noexcept : expected_(expected) {}
  [[nodiscard]] Status write(std::span<const std::uint8_t> bytes) override;
  [[nodiscard]] bool matches() const noexcept { return matches_; }
  // True when `expected` has no byte left beyond those written (reads one more).
  [[nodiscard]] Result<bool> at_end();

 private:
  ByteSource& expected_;
  std::vector<std::uint8_t> buffer_;
  bool matches_ = true;
};

// The bytes of each source in turn, as one source (the inputs of -o, checked again).
class ChainedSource final : public ByteSource {
 public:
  explicit ChainedSource(std::vector<ByteSource*> parts) noexcept : parts_(std::move(parts)) {}
  [[nodiscard]] Result<std::size_t> read(std::span<std::uint8_t> out) override;

 private:
  std::vector<ByteSource*> parts_;  // not owned
  std::size_t current_ = 0;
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
  [[nodiscard]] std::optional<std::span<const std::uint8_t>> lend(std::size_t n) override;
  void release(std::span<const std::uint8_t> lent) noexcept override { inner_.release(lent); }
  [[nodiscard]] std::uint64_t count() const noexcept { return count_; }

 private:
  ByteSource& inner_;
  std::uint64_t count_ = 0;
};

// Counts what passes through to `inner`, and notes whether `inner` refused a write (so
// that the failure is reported under the output's name, not the input's).
class CountingSink final : public ByteSink {
 public:
  explicit CountingSink(ByteSink& inner) noexcept : inner_(inner) {}
  [[nodiscard]] Status write(std::span<const std::uint8_t> bytes) override;
  [[nodiscard]] std::uint64_t count() const noexcept { return count_; }
  [[nodiscard]] bool failed() const noexcept { return failed_; }

 private:
  ByteSink& inner_;
  std::uint64_t count_ = 0;
  bool failed_ = false;
};

}  // namespace zarvin::tool
