// A segment a formula regenerates (a constant step, a Fibonacci-like sum, a short cycle; the
// records of kolmogorov/pattern_record.h) stored as that record, taken only when expanding
// the record reproduces every byte of the segment.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/status.h"
#include "kolmogorov/pattern_record.h"

namespace zarvin::codec {

struct FormulaRecord {
  std::array<std::uint8_t, kMaxPatternRecordSize> bytes{};
  std::size_t size = 0;  // 0: no formula regenerates the segment
  [[nodiscard]] std::span<const std::uint8_t> view() const noexcept { return {bytes.data(), size}; }
};

// The record of the first formula (linear, recursive, modular) that regenerates all of
// `segment` and is shorter than it; size 0 when none does. Allocates nothing. Thread-safe.
[[nodiscard]] FormulaRecord find_formula_record(std::span<const std::uint8_t> segment) noexcept;

// Expands `record` into `out`. Refuses (kCorrupt, with the reason) a record that is not well
// formed, has bytes after its layout, or whose length field is not out.size(); nothing is
// written then. Never reads past `record` nor writes past `out`.
[[nodiscard]] Status expand_formula_record(std::span<const std::uint8_t> record, std::span<std::uint8_t> out);

}  // namespace zarvin::codec
