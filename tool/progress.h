// The progress line on standard error: bytes done, rate and, when the total is known, the
// share done and the time left; redrawn by a thread of its own at least every half second,
// so a long frame never leaves it standing still.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/stream.h"
#include "tool/options.h"

namespace zarvin::tool {

// Whether a run shows progress: always with --progress, never with --no-progress or -q,
// and by default only when standard error is a terminal and the input is large enough
// (or of unknown size) to take a while.
[[nodiscard]] bool progress_wanted(ProgressMode mode, int verbosity, std::optional<std::uint64_t> input_size);

// Draws "\r<name>: <done> of <total> MiB (p %), <rate> MiB/s, <eta> left, <elapsed>" on
// stderr every kRedrawEvery, starting after `delay` (so that short runs stay silent).
// "done" is what the engine reports finished when `engine_reports` (segment by segment
// through segments(), frame by frame through update()), else what has been read; while
// the engine works ahead of what it finished, the bytes read are shown beside it. finish() (and the destructor) stop the thread and erase the line.
// read_bytes() and update() may be called from any one thread.
class ProgressLine {
 public:
  static constexpr std::chrono::milliseconds kRedrawEvery{250};

  ProgressLine(std::string name, std::optional<std::uint64_t> total, std::chrono::milliseconds delay,
               bool engine_reports);
  ~ProgressLine() { finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Bytes of the input read so far.
  void read_bytes(std::uint64_t n) noexcept { read_.fetch_add(n, std::memory_order_relaxed); }
  // The engine's report: bytes of input finished.
  void update(const StreamProgress& p) noexcept;
  void finish();
  // A callback that forwards to update(); valid while this object lives.
  [[nodiscard]] ProgressCallback callback() {
    return [this](const StreamProgress& p) { update(p); };
  }
  // The counter the engine's workers bump per segment; valid while this object lives.
  [[nodiscard]] SegmentCounter* segments() noexcept { return &segments_; }
  // The line as it would be drawn now (for tests).
  [[nodiscard]] std::string text() const;

 private:
  void run();

  std::string name_;
  std::optional<std::uint64_t> total_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::milliseconds delay_;
  std::atomic<std::uint64_t> read_{0};
  std::atomic<std::uint64_t> done_{0};
  SegmentCounter segments_{0};
  bool engine_reports_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::size_t drawn_width_ = 0;  // owned by the drawing thread until it is joined
  std::thread thread_;
};

// Passes `inner`'s bytes on and tells `line` how many were read.
class ProgressSource final : public ByteSource {
 public:
  ProgressSource(ByteSource& inner, ProgressLine* line) noexcept : inner_(inner), line_(line) {}
  [[nodiscard]] Result<std::size_t> read(std::span<std::uint8_t> out) override;
  [[nodiscard]] std::optional<std::span<const std::uint8_t>> lend(std::size_t n) override;
  void release(std::span<const std::uint8_t> lent) noexcept override { inner_.release(lent); }

 private:
  ByteSource& inner_;
  ProgressLine* line_;  // not owned; null: no line
};

}  // namespace zarvin::tool
