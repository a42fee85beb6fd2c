// A byte sink into a caller's buffer: it takes writes until the buffer is full and refuses
// the write that would pass its end (kTooLarge), writing none of that write.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "engine/stream.h"

namespace zarvin::api {

class SpanSink final : public ByteSink {
 public:
  // `what` names the buffer in the refusal ("output cap", "destination").
  SpanSink(std::span<std::uint8_t> room, const char* what) noexcept : room_(room), what_(what) {}

  [[nodiscard]] Status write(std::span<const std::uint8_t> bytes) override {
    if (bytes.size() > room_.size() - used_) {
      return {StatusCode::kTooLarge, std::string("output exceeds the ") + what_ + " of " +
                                         std::to_string(room_.size()) + " bytes"};
    }
    if (!bytes.empty()) std::memcpy(room_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return {};
  }
  [[nodiscard]] std::size_t used() const noexcept { return used_; }

 private:
  std::span<std::uint8_t> room_;
  const char* what_;
  std::size_t used_ = 0;
};

}  // namespace zarvin::api
