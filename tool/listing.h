// What -l prints: per stream its frames, its segments by kind, sizes and ratio, and with
// -v each frame and a one-line map of the segment kinds across the original bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/stream.h"

namespace zarvin::tool {

inline constexpr std::size_t kMapWidth = 64;

// Segments of each kind, indexed by SegmentKind.
using KindCounts = std::array<std::uint64_t, 4>;
[[nodiscard]] KindCounts count_kinds(const StreamInfo& info);

// One mark per segment (d deflate, c chain, r raw, f formula) when the stream has at most
// `width` segments; otherwise `width` marks, each the kind holding most of the original
// bytes under it. Empty for a stream without segments.
[[nodiscard]] std::string segment_map(const StreamInfo& info, std::size_t width = kMapWidth);

// The text listing: a header line, one row per stream, a totals row when there were
// several. Without -v: list_header(), list_row() per file, list_totals().
[[nodiscard]] std::string list_header();
[[nodiscard]] std::string list_row(const std::string& name, const StreamInfo& info);
[[nodiscard]] std::string list_totals(const std::vector<StreamInfo>& infos);
// With -v: a block per stream with its frames, each segment's transform and coder, and
// its map.
[[nodiscard]] std::string list_verbose(const std::string& name, const StreamInfo& info);

// --json: {"files": [...]} with one object per stream, or {"name", "error"} for a
// stream that could not be read.
struct ListEntry {
  std::string name;
  Result<StreamInfo> info;
};
[[nodiscard]] std::string list_json(const std::vector<ListEntry>& entries);

}  // namespace zarvin::tool
