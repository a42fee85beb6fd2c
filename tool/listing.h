// What -l prints: per stream its frames, its segments by kind, sizes and ratio, and with
// -v each frame and a one-line map of the segment kinds across the original bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/stream.h"
#include "tool/input_format.h"

namespace zarvin::tool {

inline constexpr std::size_t kMapWidth = 64;

// Segments of each kind, indexed by SegmentKind.
using KindCounts = std::array<std::uint64_t, 4>;
[[nodiscard]] KindCounts count_kinds(const StreamInfo& info);

// One mark per segment (d deflate, c chain, r raw, f formula) when the stream has at most
// `width` segments; otherwise `width` marks, each the kind holding most of the original
// bytes under it. Empty for a stream without segments.
[[nodiscard]] std::string segment_map(const StreamInfo& info, std::size_t width = kMapWidth);

// A gzip or zstd file as -l shows it, learnt by decoding it: its members (gzip) or
// frames (zstd) and its sizes.
struct ForeignInfo {
  StreamFormat format = StreamFormat::kGzip;
  std::uint64_t units = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t original_size = 0;
};

// What the totals row adds up, file by file.
struct ListTotals {
  std::uint64_t files = 0;
  std::uint64_t frames = 0;  // ".zrv" frames, gzip members, zstd frames
  std::uint64_t segments = 0;
  KindCounts kinds{};
  std::uint64_t compressed_size = 0;
  std::uint64_t original_size = 0;
  void add(const StreamInfo& info);
  void add(const ForeignInfo& info);
};

// The text listing: a header line, one row per stream, a totals row when there were
// several. Without -v: list_header(), list_row() per file, list_totals(). A gzip or zstd
// file's row shows its members or frames under "Frames", "-" for the segment columns, and
// its format after the name.
[[nodiscard]] std::string list_header();
[[nodiscard]] std::string list_row(const std::string& name, const StreamInfo& info);
[[nodiscard]] std::string list_row(const std::string& name, const ForeignInfo& info);
[[nodiscard]] std::string list_totals(const ListTotals& totals);
// With -v: a block per stream with its frames and its map.
[[nodiscard]] std::string list_verbose(const std::string& name, const StreamInfo& info);
[[nodiscard]] std::string list_verbose(const std::string& name, const ForeignInfo& info);

// --json: {"files": [...]} with one object per stream, written as each file is listed:
// list_json_begin(), list_json_entry() per file (`first` for the first), list_json_end().
// A stream that could not be read is {"name", "error"}.
struct ListEntry {
  std::string name;
  Status status;                         // not ok: the file could not be listed
  const StreamInfo* info = nullptr;      // a ".zrv" stream
  const ForeignInfo* foreign = nullptr;  // a gzip or zstd file
};
[[nodiscard]] std::string list_json_begin();
[[nodiscard]] std::string list_json_entry(const ListEntry& entry, bool first);
[[nodiscard]] std::string list_json_end(bool any);

}  // namespace zarvin::tool
