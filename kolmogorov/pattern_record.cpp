// Pattern record builders and their expansion.
#include "kolmogorov/pattern_record.h"

#include <algorithm>

#include "kolmogorov/pattern_type.h"

namespace zarvin {
namespace {

constexpr std::size_t kLengthOffset = 3;  // of the linear and recursive records
constexpr std::size_t kMatchWindow = 100;

void store_u32(std::uint8_t* p, std::uint32_t v) noexcept {
  for (std::size_t i = 0; i < kPatternLengthSize; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t load_u32(const std::uint8_t* p) noexcept {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < kPatternLengthSize; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return v;
}

bool codec_accepts(std::span<const std::uint8_t> data) noexcept {
  return !data.empty() && data.size() < kPatternInputLimit;
}

// The 7-byte layout shared by the linear and recursive records.
std::size_t write_two_byte_record(PatternType type, std::uint8_t a, std::uint8_t b, std::size_t len,
                                  std::span<std::uint8_t> out) noexcept {
  out[0] = static_cast<std::uint8_t>(type);
  out[1] = a;
  out[2] = b;
  store_u32(&out[kLengthOffset], static_cast<std::uint32_t>(len));
  return kLinearRecordSize;
}

}  // namespace

std::size_t compress_linear_pattern(std::span<const std::uint8_t> data, std::span<std::uint8_t> out) noexcept {
  if (!codec_accepts(data) || out.size() < kLinearRecordSize) return 0;
  const std::uint8_t step = data.size() < 2 ? 0 : static_cast<std::uint8_t>(data[1] - data[0]);
  return write_two_byte_record(PATTERN_LINEAR, data[0], step, data.size(), out);
}

std::size_t compress_recursive_pattern(std::span<const std::uint8_t> data, std::span<std::uint8_t> out) noexcept {
  if (!codec_accepts(data) || out.size() < kRecursiveRecordSize) return 0;
  const std::uint8_t second = data.size() < 2 ? 0 : data[1];
  return write_two_byte_record(PATTERN_RECURSIVE, data[0], second, data.size(), out);
}

std::size_t compress_modular_pattern(std::span<const std::uint8_t> data, std::span<std::uint8_t> out) noexcept {
  if (!codec_accepts(data)) return 0;
  const std::size_t len = data.size();
  const std::size_t window = std::min(len, kMatchWindow);
  for (std::size_t p = 2; p <= kModularMaxPeriod && p < len; ++p) {
    std::size_t matches = 0;
    for (std::size_t k = p; k < window; ++k) matches += data[k] == data[k - p];
    if (matches <= kModularMinMatches) continue;
    const std::size_t size = kModularHeaderSize + p + kPatternLengthSize;
    if (out.size() < size) return 0;
    out[0] = static_cast<std::uint8_t>(PATTERN_MODULAR);
    out[1] = static_cast<std::uint8_t>(p);
    std::copy_n(data.begin(), p, out.begin() + kModularHeaderSize);
    store_u32(&out[kModularHeaderSize + p], static_cast<std::uint32_t>(len));
    return size;
  }
  return 0;
}

std::size_t decompress_pattern(std::span<const std::uint8_t> record, std::span<std::uint8_t> out) noexcept {
  if (record.empty()) return 0;
  switch (record[0]) {
    case PATTERN_LINEAR: {
      if (record.size() < kLinearRecordSize) return 0;
      const std::size_t n = std::min<std::size_t>(load_u32(&record[kLengthOffset]), out.size());
      const std::uint8_t step = record[2];
      std::uint8_t v = record[1];
      for (std::size_t i = 0; i < n; ++i, v = static_cast<std::uint8_t>(v + step)) out[i] = v;
      return n;
    }
    case PATTERN_RECURSIVE: {
      if (record.size() < kRecursiveRecordSize) return 0;
      const std::size_t n = std::min<std::size_t>(load_u32(&record[kLengthOffset]), out.size());
      std::uint8_t a = record[1];
      std::uint8_t b = record[2];
      for (std::size_t i = 0; i < n; ++i) {
        out[i] = a;
        const std::uint8_t next = static_cast<std::uint8_t>(a + b);
        a = b;
        b = next;
      }
      return n;
    }
    case PATTERN_MODULAR: {
      if (record.size() < kModularHeaderSize) return 0;
      const std::size_t period = record[1];
      if (period == 0 || period > kModularMaxPeriod) return 0;
      if (record.size() < kModularHeaderSize + period + kPatternLengthSize) return 0;
      const std::size_t n = std::min<std::size_t>(load_u32(&record[kModularHeaderSize + period]), out.size());
      const std::uint8_t* cycle = &record[kModularHeaderSize];
      // Lay down one cycle, then double the filled prefix: whole copies instead of a modulo per byte.
      const std::size_t first = std::min(n, period);
      std::copy_n(cycle, first, out.begin());
      std::size_t filled = first;
      while (filled < n) {
        const std::size_t chunk = std::min(filled - filled % period, n - filled);
        std::copy_n(out.begin(), chunk, out.begin() + filled);
        filled += chunk;
      }
      return n;
    }
    default:
      return 0;
  }
}

}  // namespace zarvin
