// Reads a fuzz input front to back as fixed-width little-endian fields. Past the end
// every field reads as 0 and every byte string as empty, so any input is a valid recipe.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zarvin::fuzz {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

  std::size_t remaining() const noexcept { return data_.size() - pos_; }
  bool empty() const noexcept { return remaining() == 0; }

  std::uint64_t le(int width) noexcept {
    std::uint64_t v = 0;
    for (int i = 0; i < width && pos_ < data_.size(); ++i) v |= std::uint64_t{data_[pos_++]} << (8 * i);
    return v;
  }
  std::uint8_t u8() noexcept { return static_cast<std::uint8_t>(le(1)); }
  std::uint16_t u16() noexcept { return static_cast<std::uint16_t>(le(2)); }
  std::uint32_t u32() noexcept { return static_cast<std::uint32_t>(le(4)); }
  std::uint64_t u64() noexcept { return le(8); }

  // Up to `n` bytes, fewer when the input ends first.
  std::span<const std::uint8_t> bytes(std::size_t n) noexcept {
    const std::size_t k = n < remaining() ? n : remaining();
    const auto out = data_.subspan(pos_, k);
    pos_ += k;
    return out;
  }
  std::span<const std::uint8_t> rest() noexcept { return bytes(remaining()); }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// Builds inputs for ByteReader: the seed-side mirror of the reads above.
class ByteWriter {
 public:
  ByteWriter& le(std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  ByteWriter& u8(std::uint64_t v) { return le(v, 1); }
  ByteWriter& u16(std::uint64_t v) { return le(v, 2); }
  ByteWriter& u32(std::uint64_t v) { return le(v, 4); }
  ByteWriter& u64(std::uint64_t v) { return le(v, 8); }
  ByteWriter& bytes(std::span<const std::uint8_t> b) {
    out_.insert(out_.end(), b.begin(), b.end());
    return *this;
  }
  const std::vector<std::uint8_t>& get() const noexcept { return out_; }

 private:
  std::vector<std::uint8_t> out_;
};

}  // namespace zarvin::fuzz
