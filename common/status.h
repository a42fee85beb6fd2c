// The library's one failure type: a code a caller can act on and a reason a person can read.
// Decoders return it (or a Result holding it) next to the specified return values, so a
// tool can say "truncated" instead of "failed".
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace zarvin {

enum class StatusCode : std::uint8_t {
  kOk = 0,
  kCorrupt,          // the bytes break a rule of their format (wrong magic, checksum, lengths)
  kTruncated,        // the bytes end before the format says they may
  kTooLarge,         // the output would exceed the caller's cap or the format's maximum
  kOutOfMemory,      // the heap could not supply a buffer the work honestly needs
  kInvalidArgument,  // the caller asked for something the function does not do
  kUnsupported,      // a version or flag this build does not know
  kIoError,          // a byte source or sink failed
};

// A short lower-case name of `code` ("corrupt", "truncated", ...).
[[nodiscard]] constexpr const char* status_code_name(StatusCode code) noexcept {
  switch (code) {
    case StatusCode::kOk: return "ok";
    case StatusCode::kCorrupt: return "corrupt";
    case StatusCode::kTruncated: return "truncated";
    case StatusCode::kTooLarge: return "too large";
    case StatusCode::kOutOfMemory: return "out of memory";
    case StatusCode::kInvalidArgument: return "invalid argument";
    case StatusCode::kUnsupported: return "unsupported";
    case StatusCode::kIoError: return "i/o error";
  }
  return "unknown";
}

// Success, or a code with an optional detail ("checksum mismatch in frame 3").
class [[nodiscard]] Status {
 public:
  Status() noexcept = default;
  Status(StatusCode code, std::string detail = {}) : code_(code), detail_(std::move(detail)) {}

  [[nodiscard]] static Status success() noexcept { return {}; }
  [[nodiscard]] bool ok() const noexcept { return code_ == StatusCode::kOk; }
  explicit operator bool() const noexcept { return ok(); }
  [[nodiscard]] StatusCode code() const noexcept { return code_; }
  [[nodiscard]] const std::string& detail() const noexcept { return detail_; }

  // The detail when there is one, else the code's name.
  [[nodiscard]] std::string message() const { return detail_.empty() ? status_code_name(code_) : detail_; }

 private:
  StatusCode code_ = StatusCode::kOk;
  std::string detail_;
};

// A value or the Status that explains why there is none. REQUIRES: a Status given to the
// constructor is not ok.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Status status) : v_(std::move(status)) {}
  Result(StatusCode code, std::string detail = {}) : v_(Status(code, std::move(detail))) {}

  [[nodiscard]] bool ok() const noexcept { return std::holds_alternative<T>(v_); }
  explicit operator bool() const noexcept { return ok(); }
  // REQUIRES: ok().
  [[nodiscard]] T& value() & { return std::get<T>(v_); }
  [[nodiscard]] const T& value() const& { return std::get<T>(v_); }
  [[nodiscard]] T&& value() && { return std::get<T>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  // Success when ok(), else the failure.
  [[nodiscard]] Status status() const { return ok() ? Status() : std::get<Status>(v_); }

 private:
  std::variant<T, Status> v_;
};

}  // namespace zarvin
