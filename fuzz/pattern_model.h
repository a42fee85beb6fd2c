// A plain model of the pattern records and the 256-bit pattern analysis, from their
// rules: the record builders, the expansion (with its refusals of short records and of
// modular periods 0 or above 16), the four or five detectors and the verdict.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/entropy_gmp.h"

namespace zarvin::fuzz::pattern_model {

using Bytes = std::vector<std::uint8_t>;

// Reads the four bytes little-endian, so 10 27 00 00 gives 10000. The span is indexed unchecked:
// callers must first make sure that at + 4 bytes exist.
inline std::uint32_t load32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Writes the low 32 bits in the order load32 reads them. Higher bits are dropped, which is why the
// builders turn away inputs of kInputLimit bytes or more first.
inline void put32(Bytes& out, std::uint64_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The length field of a well-formed record, or nullopt for a record the expansion refuses.
inline std::optional<std::uint32_t> record_length(std::span<const std::uint8_t> record) {
  if (record.empty()) return std::nullopt;
  // Types 1 and 3 share one layout: type, two parameter bytes, then the length at offset 3, seven
  // bytes in all. Longer records are accepted and the surplus is ignored.
  if (record[0] == 1 || record[0] == 3) {
    if (record.size() < 7) return std::nullopt;
    return load32(record, 3);
  }
  if (record[0] == 4 && record.size() >= 2) {
    const std::size_t p = record[1];
    // The period has to be judged before it is used to find the length field: period 8 puts that
    // field at offset 10 and needs 14 bytes.
    if (p == 0 || p > 16 || record.size() < 2 + p + 4) return std::nullopt;
    return load32(record, 2 + p);
  }
  return std::nullopt;
}

// What decompress_pattern writes into a buffer of `capacity` bytes (its size is the result).
inline Bytes expand(std::span<const std::uint8_t> record, std::size_t capacity) {
  if (record.empty()) return {};
  const std::uint8_t type = record[0];
  Bytes out;
  if (type == 1 || type == 3) {
    if (record.size() < 7) return {};
    // Clamping before the resize keeps a record that claims 0xFFFFFFFF bytes from allocating more
    // than the capacity.
    const std::size_t n = std::min<std::size_t>(load32(record, 3), capacity);
    out.resize(n);
    if (type == 1) {
      for (std::size_t i = 0; i < n; ++i)
        out[i] = i == 0 ? record[1] : static_cast<std::uint8_t>(out[i - 1] + record[2]);
    } else {
      // The second byte is stored as it is, not as a difference, because each later byte needs two
      // real predecessors. Sums wrap modulo 256.
      for (std::size_t i = 0; i < n; ++i)
        out[i] = i == 0 ? record[1] : i == 1 ? record[2] : static_cast<std::uint8_t>(out[i - 1] + out[i - 2]);
    }
    return out;
  }
  if (type == 4) {
    if (record.size() < 2) return {};
    const std::size_t p = record[1];
    if (p == 0 || p > 16 || record.size() < 2 + p + 4) return {};
    const std::size_t n = std::min<std::size_t>(load32(record, 2 + p), capacity);
    out.resize(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = record[2 + i % p];
    return out;
  }
  return {};
}

// The length field has 32 bits, so an input of exactly 2^32 bytes would already be stored as
// length 0.
inline constexpr std::uint64_t kInputLimit = std::uint64_t{1} << 32;

inline Bytes linear_record(std::span<const std::uint8_t> d) {
  if (d.empty() || d.size() >= kInputLimit) return {};
  // Only the first two bytes shape the record; whether the rest follows is not tested here. The
  // step wraps, so 250 then 1 gives 7, and a single byte gets step 0.
  Bytes r = {1, d[0], static_cast<std::uint8_t>(d.size() >= 2 ? d[1] - d[0] : 0)};
  put32(r, d.size());
  return r;
}

inline Bytes recursive_record(std::span<const std::uint8_t> d) {
  if (d.empty() || d.size() >= kInputLimit) return {};
  Bytes r = {3, d[0], static_cast<std::uint8_t>(d.size() >= 2 ? d[1] : 0)};
  put32(r, d.size());
  return r;
}

// Takes the smallest period with more than 80 matches among the first 100 bytes. That count is
// absolute, unlike the relative test in modular(): 30 bytes of an 8-byte cycle give 22 matches,
// enough for the detector but not for a record.
inline Bytes modular_record(std::span<const std::uint8_t> d) {
  if (d.size() >= kInputLimit) return {};
  const std::size_t n = std::min<std::size_t>(d.size(), 100);
  for (std::size_t p = 2; p <= 16; ++p) {
    if (p >= d.size()) continue;
    std::size_t matches = 0;
    for (std::size_t k = p; k < n; ++k) matches += d[k] == d[k - p];
    if (matches > 80) {
      Bytes r = {4, static_cast<std::uint8_t>(p)};
      r.insert(r.end(), d.begin(), d.begin() + static_cast<std::ptrdiff_t>(p));
      put32(r, d.size());
      return r;
    }
  }
  return {};
}

// Looks at no more than the first 100 bytes, so a true result says nothing about later ones.
inline bool linear(std::span<const std::uint8_t> d) {
  if (d.size() <= 9) return false;
  const std::size_t n = std::min<std::size_t>(d.size(), 100);
  const int s = (d[1] - d[0]) & 0xFF;
  for (std::size_t i = 2; i < n; ++i)
    if (((d[i] - d[i - 1]) & 0xFF) != s) return false;
  return true;
}

inline bool recursive(std::span<const std::uint8_t> d) {
  if (d.size() <= 9) return false;
  const std::size_t n = std::min<std::size_t>(d.size(), 50);
  for (std::size_t i = 2; i < n; ++i) {
    // The predicted sum wraps but the error does not: a prediction of 255 met by a 0 gives -255
    // and fails, although the two are neighbours modulo 256.
    const int e = d[i] - ((d[i - 2] + d[i - 1]) & 0xFF);
    if (e > 2 || e < -2) return false;
  }
  return true;
}

inline bool polynomial(std::span<const std::uint8_t> d) {
  if (d.size() < 20) return false;
  const std::size_t n = std::min<std::size_t>(d.size(), 100);
  for (std::size_t i = 3; i < n; ++i) {
    // Second differences are plain integers, so a curve that wraps fails: 169, 196, 225, 0 gives 2
    // and then -254.
    const int before = (d[i - 1] - d[i - 2]) - (d[i - 2] - d[i - 3]);
    const int now = (d[i] - d[i - 1]) - (d[i - 1] - d[i - 2]);
    if (before != now) return false;
  }
  return true;
}

inline bool modular(std::span<const std::uint8_t> d) {
  if (d.size() < 20) return false;
  const std::size_t n = std::min<std::size_t>(d.size(), 100);
  std::size_t best = 0, best_matches = 0;
  for (std::size_t p = 2; p <= 16; ++p) {
    std::size_t m = 0;
    for (std::size_t k = p; k < n; ++k) m += d[k] == d[k - p];
    // The strict comparison keeps the smaller period on a tie.
    if (m > best_matches) {
      best = p;
      best_matches = m;
    }
  }
  // Without a match, best is still 0 and the division below would be by zero.
  if (best_matches == 0) return false;
  // n / best is an integer division: 100 bytes at period 8 give 12, so ten matches pass the limit
  // of 9.6.
  return static_cast<double>(best_matches) > static_cast<double>(n / best) * 0.8;
}

struct Verdict {
  std::uint32_t pattern_type;
  bool has_structure;
  float entropy;
  float estimate;
};

// The order of the tests decides the type: a constant run satisfies all four detectors and is
// reported as linear. Type 2 is tried after type 3, and without the polynomial step such input
// goes on to the later tests.
inline Verdict analyze(std::span<const std::uint8_t> d, bool with_polynomial) {
  if (d.empty()) return {0, false, 0.0f, 0.9f};
  const float h = zarvin::calculate_entropy_gmp(d);
  if (d.size() >= 10) {
    if (linear(d)) return {1, true, h, 0.2f};
    if (recursive(d)) return {3, true, h, 0.2f};
    if (d.size() >= 20 && with_polynomial && polynomial(d)) return {2, true, h, 0.3f};
    if (d.size() >= 20 && modular(d)) return {4, true, h, 0.3f};
  }
  Bytes delta(d.size());
  for (std::size_t i = 0; i < d.size(); ++i) delta[i] = static_cast<std::uint8_t>(d[i] - (i ? d[i - 1] : 0));
  const float hd = zarvin::calculate_entropy_gmp(delta);
  // Type 0 can still carry the structure flag, when taking differences lowers the entropy by more
  // than 0.5.
  if (static_cast<double>(h) - 0.5 > static_cast<double>(hd)) return {0, true, h, 0.4f};
  return {0, false, h, 0.9f};
}

}  // namespace zarvin::fuzz::pattern_model
