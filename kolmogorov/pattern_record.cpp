// Pattern record builders and their expansion.
#include "kolmogorov/pattern_record.h"

#include <algorithm>
#include <array>
#include <optional>

#include "common/little_endian.h"

namespace zarvin {
namespace {

constexpr std::size_t kLengthOffset = 3;  // of the linear and recursive records
constexpr std::size_t kCompareChunk = 4096;  // expansion compared piecewise, on the stack
// Every Fibonacci-like sequence modulo 256 repeats after 384 terms (the Pisano period of
// 256 is 3 * 2^7), so a recursive expansion computes one period and copies it.
constexpr std::size_t kRecursivePeriod = 384;

static_assert(kPatternLengthSize == sizeof(std::uint32_t));

bool codec_accepts(std::span<const std::uint8_t> data) noexcept {
  return !data.empty() && data.size() < kPatternInputLimit;
}

// The 7-byte layout shared by the linear and recursive records.
std::size_t write_two_byte_record(PatternType type, std::uint8_t a, std::uint8_t b, std::size_t len,
                                  std::span<std::uint8_t> out) noexcept {
  out[0] = static_cast<std::uint8_t>(type);
  out[1] = a;
  out[2] = b;
  store_le<std::uint32_t>(&out[kLengthOffset], static_cast<std::uint32_t>(len));
  return kLinearRecordSize;
}

// Regenerates the bytes of a parsed record, in successive pieces of any size.
class PatternGenerator {
 public:
  // The generator of a well-formed record, or nullopt for an unknown type, a record shorter
  // than its layout, or a modular period of 0 or above 16.
  static std::optional<PatternGenerator> parse(std::span<const std::uint8_t> record) noexcept {
    if (record.empty()) return std::nullopt;
    PatternGenerator g;
    g.type_ = record[0];
    switch (record[0]) {
      case PATTERN_LINEAR:
      case PATTERN_RECURSIVE:  // the same 7-byte layout
        if (record.size() < kLinearRecordSize) return std::nullopt;
        g.a_ = record[1];
        g.b_ = record[2];
        g.length_ = load_le<std::uint32_t>(&record[kLengthOffset]);
        return g;
      case PATTERN_MODULAR: {
        if (record.size() < kModularHeaderSize) return std::nullopt;
        const std::size_t period = record[1];
        if (period == 0 || period > kPatternMaxPeriod) return std::nullopt;
        if (record.size() < kModularHeaderSize + period + kPatternLengthSize) return std::nullopt;
        g.period_ = period;
        std::copy_n(&record[kModularHeaderSize], period, g.cycle_.begin());
        g.length_ = load_le<std::uint32_t>(&record[kModularHeaderSize + period]);
        return g;
      }
      default:
        return std::nullopt;
    }
  }

  std::uint32_t length() const noexcept { return length_; }

  // Writes the next out.size() bytes of the sequence. The state is kept in locals while
  // writing, since byte stores may alias the members.
  void fill(std::span<std::uint8_t> out) noexcept {
    std::uint8_t a = a_;
    std::uint8_t b = b_;
    switch (type_) {
      case PATTERN_LINEAR:  // a is the next value, b the step
        for (auto& v : out) {
          v = a;
          a = static_cast<std::uint8_t>(a + b);
        }
        break;
      case PATTERN_RECURSIVE: {  // a and b are the next two values
        const std::size_t serial = std::min(out.size(), kRecursivePeriod);
        for (std::size_t i = 0; i < serial; ++i) {
          out[i] = a;
          const std::uint8_t next = static_cast<std::uint8_t>(a + b);
          a = b;
          b = next;
        }
        if (out.size() > serial) {
          repeat_prefix(out, kRecursivePeriod);
          // The state after n terms is the state after n mod 384 terms.
          const std::size_t at = out.size() % kRecursivePeriod;
          a = out[at];
          b = out[at + 1];
        }
        break;
      }
      default:
        fill_cycle(out);
        break;
    }
    a_ = a;
    b_ = b;
  }

 private:
  // Extends a sequence whose first `period` bytes are written and which repeats with that
  // period: out[i] = out[i - period], by doubling copies of whole periods.
  static void repeat_prefix(std::span<std::uint8_t> out, std::size_t period) noexcept {
    for (std::size_t i = period; i < out.size();) {
      const std::size_t chunk = std::min(i - i % period, out.size() - i);
      std::copy_n(out.begin(), chunk, out.begin() + i);
      i += chunk;
    }
  }

  void fill_cycle(std::span<std::uint8_t> out) noexcept {
    const std::size_t first = std::min(period_, out.size());
    for (std::size_t k = 0; k < first; ++k) out[k] = cycle_[(phase_ + k) % period_];
    if (out.size() > first) repeat_prefix(out, period_);
    phase_ = (phase_ + out.size()) % period_;
  }

  std::uint8_t type_ = 0;
  std::uint8_t a_ = 0;
  std::uint8_t b_ = 0;
  std::size_t period_ = 1;
  std::size_t phase_ = 0;
  std::array<std::uint8_t, kPatternMaxPeriod> cycle_{};
  std::uint32_t length_ = 0;
};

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
  const std::size_t window = std::min(len, kPatternWindow);
  for (std::size_t p = kPatternMinPeriod; p <= kPatternMaxPeriod && p < len; ++p) {
    std::size_t matches = 0;
    for (std::size_t k = p; k < window; ++k) matches += data[k] == data[k - p];
    if (matches <= kModularMinMatches) continue;
    const std::size_t size = kModularHeaderSize + p + kPatternLengthSize;
    if (out.size() < size) return 0;
    out[0] = static_cast<std::uint8_t>(PATTERN_MODULAR);
    out[1] = static_cast<std::uint8_t>(p);
    std::copy_n(data.begin(), p, out.begin() + kModularHeaderSize);
    store_le<std::uint32_t>(&out[kModularHeaderSize + p], static_cast<std::uint32_t>(len));
    return size;
  }
  return 0;
}

std::size_t build_pattern_record(std::span<const std::uint8_t> data, PatternType type,
                                 std::span<std::uint8_t> out) noexcept {
  switch (type) {
    case PATTERN_LINEAR: return compress_linear_pattern(data, out);
    case PATTERN_RECURSIVE: return compress_recursive_pattern(data, out);
    case PATTERN_MODULAR: return compress_modular_pattern(data, out);
    default: return 0;
  }
}

std::optional<std::uint32_t> pattern_record_length(std::span<const std::uint8_t> record) noexcept {
  const std::optional<PatternGenerator> generator = PatternGenerator::parse(record);
  if (!generator) return std::nullopt;
  return generator->length();
}

std::size_t decompress_pattern(std::span<const std::uint8_t> record, std::span<std::uint8_t> out) noexcept {
  std::optional<PatternGenerator> generator = PatternGenerator::parse(record);
  if (!generator) return 0;
  const std::size_t n = std::min<std::size_t>(generator->length(), out.size());
  generator->fill(out.first(n));
  return n;
}

bool pattern_reproduces(std::span<const std::uint8_t> record, std::span<const std::uint8_t> data) noexcept {
  std::optional<PatternGenerator> generator = PatternGenerator::parse(record);
  if (!generator || generator->length() != data.size()) return false;
  std::array<std::uint8_t, kCompareChunk> chunk;
  for (std::size_t done = 0; done < data.size();) {
    const std::size_t n = std::min(chunk.size(), data.size() - done);
    generator->fill(std::span(chunk).first(n));
    if (!std::equal(chunk.begin(), chunk.begin() + n, data.begin() + done)) return false;
    done += n;
  }
  return true;
}

}  // namespace zarvin
