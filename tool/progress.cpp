// The progress line and its drawing thread.
#include "tool/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "tool/printf_text.h"

namespace zarvin::tool {
namespace {

// Below this an input is done before a progress line would help.
constexpr std::uint64_t kLargeInput = 64ull << 20;
constexpr double kMiB = 1024.0 * 1024.0;

// Drops fractions of a second: 65.9 gives 1:05 and 3725 gives 1:02:05. Hours appear only from 3600
// seconds on.
std::string clock_text(double seconds) {
  const auto s = static_cast<unsigned long long>(seconds);
  return s >= 3600 ? printf_text("%llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60) : printf_text("%llu:%02llu", s / 60, s % 60);
}

}  // namespace

// An explicit mode decides alone; verbosity, terminal and size count only for kAuto.
bool progress_wanted(ProgressMode mode, int verbosity, std::optional<std::uint64_t> input_size) {
  switch (mode) {
    case ProgressMode::kOn: return true;
    case ProgressMode::kOff: return false;
    case ProgressMode::kAuto: break;
  }
  if (verbosity == 0 || ::isatty(STDERR_FILENO) == 0) return false;
  return !input_size || *input_size >= kLargeInput;
}

ProgressLine::ProgressLine(std::string name, std::optional<std::uint64_t> total, std::chrono::milliseconds delay,
                           bool engine_reports)
    : name_(std::move(name)),
      total_(total),
      start_(std::chrono::steady_clock::now()),
      delay_(delay),
      engine_reports_(engine_reports) {
  try {
    // The thread starts in the constructor's body, after every member it uses has been
    // initialized. If it cannot start, thread_ stays unjoinable and finish() skips the join.
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread, no line: the work goes on without it.
  }
}

void ProgressLine::update(const StreamProgress& p) noexcept {
  // Replaces the earlier value, so each report must carry a running total; read_bytes() adds
  // instead. Relaxed order is enough because no other data is published through these counters.
  done_.store(p.bytes_in, std::memory_order_relaxed);
}

// Needs no lock: it reads atomics and members that do not change after construction. With 100 of
// 400 MiB done in 10 s it shows 25 %, 10.0 MiB/s and 0:30 left.
std::string ProgressLine::text() const {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const std::uint64_t read = read_.load(std::memory_order_relaxed);
  // Segments are counted before their frame is reported, frames with their headers: the
  // larger of the two is the work done.
  const std::uint64_t done =
      engine_reports_ ? std::max(done_.load(std::memory_order_relaxed), segments_.load(std::memory_order_relaxed))
                      : read;
  const double rate = seconds > 0 ? static_cast<double>(done) / kMiB / seconds : 0;
  std::string line = name_ + ": " + printf_text("%.1f", static_cast<double>(done) / kMiB);
  if (total_ && *total_ > 0) {
    // Capped because more may arrive than the total promised.
    const double share = std::min(1.0, static_cast<double>(done) / static_cast<double>(*total_));
    line += printf_text(" of %.1f MiB (%.0f %%)", static_cast<double>(*total_) / kMiB, share * 100.0);
  } else {
    line += " MiB";
  }
  // Only possible when the engine reports; otherwise `done` is `read` itself.
  if (read > done) line += printf_text(", %.1f MiB read", static_cast<double>(read) / kMiB);
  line += printf_text(", %.1f MiB/s", rate);
  if (total_ && *total_ > 0 && rate > 0) {
    // The inner min keeps the unsigned subtraction from wrapping once done passes the total.
    const double left = static_cast<double>(*total_ - std::min(*total_, done)) / kMiB / rate;
    line += ", " + clock_text(left) + " left";
  }
  return line + ", " + clock_text(seconds);
}

void ProgressLine::run() {
  // The lock is held while drawing and released only inside the waits. The predicate catches a
  // stop set before the wait began as well as a spurious wakeup.
  std::unique_lock lock(mutex_);
  if (wake_.wait_for(lock, delay_, [this] { return stopping_; })) return;
  for (;;) {
    const std::string line = text();
    // Blanks out the tail of a longer earlier line: after a width of 40, a line of 36 gets 4
    // spaces.
    const std::size_t pad = drawn_width_ > line.size() ? drawn_width_ - line.size() : 0;
    std::fprintf(stderr, "\r%s%*s", line.c_str(), static_cast<int>(pad), "");
    std::fflush(stderr);
    drawn_width_ = std::max(drawn_width_, line.size());
    if (wake_.wait_for(lock, kRedrawEvery, [this] { return stopping_; })) return;
  }
}

void ProgressLine::finish() {
  {
    // The lock must be released before the join, or the drawing thread could not wake from its
    // wait and both would hang.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  // Zero means nothing was drawn, or a previous finish() already erased it, so the destructor may
  // call this again.
  if (drawn_width_ == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawn_width_), "");
  std::fflush(stderr);
  drawn_width_ = 0;
}

Result<std::size_t> ProgressSource::read(std::span<std::uint8_t> out) {
  Result<std::size_t> n = inner_.read(out);
  // A failed read counts nothing.
  if (n && line_) line_->read_bytes(*n);
  return n;
}

std::optional<std::span<const std::uint8_t>> ProgressSource::lend(std::size_t n) {
  std::optional<std::span<const std::uint8_t>> lent = inner_.lend(n);
  // Lent bytes count when handed out; release() does not touch the count.
  if (lent && line_) line_->read_bytes(lent->size());
  return lent;
}

}  // namespace zarvin::tool
