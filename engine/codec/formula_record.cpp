// Formula records through the pattern record codec, verified before they replace a segment.
#include "engine/codec/formula_record.h"

#include <optional>

namespace zarvin::codec {
namespace {

// The size of the layout a well-formed record's type and period give, or 0.
std::size_t layout_size(std::span<const std::uint8_t> record) noexcept {
  if (record.empty()) return 0;
  switch (record[0]) {
    case PATTERN_LINEAR: return kLinearRecordSize;
    case PATTERN_RECURSIVE: return kRecursiveRecordSize;
    case PATTERN_MODULAR:
      // The size test comes first so that record[1], the period, is not read from a record too
      // short to hold a header. A period of 5 gives the header, 5 bytes and the length field.
      return record.size() < kModularHeaderSize ? 0 : kModularHeaderSize + record[1] + kPatternLengthSize;
    default: return 0;
  }
}

}  // namespace

FormulaRecord find_formula_record(std::span<const std::uint8_t> segment) noexcept {
  FormulaRecord r;
  if (segment.size() <= kLinearRecordSize || segment.size() >= kPatternInputLimit) return r;
  for (const PatternType type : {PATTERN_LINEAR, PATTERN_RECURSIVE, PATTERN_MODULAR}) {
    const std::size_t size = build_pattern_record(segment, type, r.bytes);
    // Every attempt reuses r.bytes, so a rejected one can leave bytes behind; r.size stays 0 until
    // a record passes all three tests, which keeps view() empty.
    if (size != 0 && size < segment.size() && pattern_reproduces({r.bytes.data(), size}, segment)) {
      r.size = size;
      return r;
    }
  }
  return r;
}

Status expand_formula_record(std::span<const std::uint8_t> record, std::span<std::uint8_t> out) {
  // The test below is for a missing length, not a zero one: a length of 0 goes on to be compared
  // with out.size().
  const std::optional<std::uint32_t> length = pattern_record_length(record);
  if (!length) return {StatusCode::kCorrupt, "formula record: unknown type or malformed layout"};
  if (layout_size(record) != record.size()) return {StatusCode::kCorrupt, "formula record: bytes after its layout"};
  if (*length != out.size()) return {StatusCode::kCorrupt, "formula record: its length differs from the segment's"};
  // Expansion comes last, so the refusals above leave out untouched.
  if (decompress_pattern(record, out) != out.size()) return {StatusCode::kCorrupt, "formula record: does not expand"};
  return {};
}

}  // namespace zarvin::codec
