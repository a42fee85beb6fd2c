// The progress line.
#include "tool/progress.h"

#include <unistd.h>

#include <cstdio>


namespace zarvin::tool {
namespace {

// Below this an input is done before a progress line would help.
constexpr std::uint64_t kLargeInput = 64ull << 20;
constexpr std::chrono::milliseconds kRedrawEvery{200};
constexpr double kMiB = 1024.0 * 1024.0;

}  // namespace

bool progress_wanted(ProgressMode mode, int verbosity, std::optional<std::uint64_t> input_size) {
  switch (mode) {
    case ProgressMode::kOn: return true;
    case ProgressMode::kOff: return false;
    case ProgressMode::kAuto: break;
  }
  if (verbosity == 0 || ::isatty(STDERR_FILENO) == 0) return false;
  return !input_size || *input_size >= kLargeInput;
}

ProgressLine::ProgressLine(std::string name, std::optional<std::uint64_t> total, std::chrono::milliseconds delay)
    : name_(std::move(name)), total_(total), start_(std::chrono::steady_clock::now()), delay_(delay) {}

void ProgressLine::update(const StreamProgress& p) {
  const auto now = std::chrono::steady_clock::now();
  if (now - start_ < delay_ || (drawn_width_ > 0 && now - last_draw_ < kRedrawEvery)) return;
  last_draw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = seconds > 0 ? p.bytes_in / kMiB / seconds : 0;
  char line[256];
  int n = 0;
  if (total_ && *total_ > 0) {
    const double share = static_cast<double>(p.bytes_in) / static_cast<double>(*total_);
    const double left = rate > 0 ? (static_cast<double>(*total_ - std::min(*total_, p.bytes_in)) / kMiB) / rate : 0;
    n = std::snprintf(line, sizeof line, "%s: %.1f of %.1f MiB (%.0f %%), %.1f MiB/s, %.0f s left", name_.c_str(),
                      p.bytes_in / kMiB, *total_ / kMiB, share * 100.0, rate, left);
  } else {
    n = std::snprintf(line, sizeof line, "%s: %.1f MiB, %.1f MiB/s", name_.c_str(), p.bytes_in / kMiB, rate);
  }
  if (n <= 0) return;
  const std::size_t width = std::min(static_cast<std::size_t>(n), sizeof line - 1);
  std::fprintf(stderr, "\r%s%*s", line, drawn_width_ > width ? static_cast<int>(drawn_width_ - width) : 0, "");
  std::fflush(stderr);
  drawn_width_ = std::max(drawn_width_, width);
}

void ProgressLine::finish() {
  if (drawn_width_ == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawn_width_), "");
  std::fflush(stderr);
  drawn_width_ = 0;
}

}  // namespace zarvin::tool
