// The progress line on standard error: bytes done, rate and, when the total is known,
// the share done and the time left.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/stream.h"
#include "tool/options.h"

namespace zarvin::tool {

// Whether a run shows progress: always with --progress, never with --no-progress or -q,
// and by default only when standard error is a terminal and the input is large enough
// (or of unknown size) to take a while.
[[nodiscard]] bool progress_wanted(ProgressMode mode, int verbosity, std::optional<std::uint64_t> input_size);

// Draws "\r<name>: <done> MiB of <total> MiB (p %), <rate> MiB/s, <eta> left" on stderr,
// at most a few times a second, starting only after `delay` (so short runs stay
// silent). finish() erases the line. Used on one thread.
class ProgressLine {
 public:
  ProgressLine(std::string name, std::optional<std::uint64_t> total, std::chrono::milliseconds delay);
  ~ProgressLine() { finish(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void update(const StreamProgress& p);
  void finish();
  // A callback that forwards to update(); valid while this object lives.
  [[nodiscard]] ProgressCallback callback() {
    return [this](const StreamProgress& p) { update(p); };
  }

 private:
  std::string name_;
  std::optional<std::uint64_t> total_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
  std::chrono::milliseconds delay_;
  std::size_t drawn_width_ = 0;
};

}  // namespace zarvin::tool
