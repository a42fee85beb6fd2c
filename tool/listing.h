// What -l prints, file by file and frame by frame as the stream is read, so that its
// memory does not grow with the stream: per stream its frames, its segments by kind, sizes
// and ratio; with -v each frame as it comes and maps of the segment kinds across the
// original bytes and across the stored ones; with --json the same with every frame and
// segment.
#pragma once

#include <cstdint>
#include <string>

#include "engine/stream.h"
#include "tool/input_format.h"
#include "tool/stream_layout.h"

namespace zarvin::tool {

inline constexpr std::size_t kMapWidth = 64;

// One mark per segment (p plain, t transformed, s stored, f formula) when the stream has at most
// `width` segments; otherwise `width` marks, each the kind holding most of the original
// bytes under it. Empty for a stream without segments.
[[nodiscard]] std::string segment_map(const StreamLayout& layout, std::size_t width = kMapWidth);
// `width` marks across the stored bytes: each the kind whose payloads fill most of the
// stretch, h where frame headers and tables do.
[[nodiscard]] std::string stored_map(const StreamLayout& layout, std::size_t width = kMapWidth);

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
  void add(const StreamLayout& layout);
  void add(const ForeignInfo& info);
};

// The table: a header line, one row per stream, a totals row when there were several. A
// gzip or zstd file's row shows its members or frames under "Frames", "-" for the segment
// columns, and its format after the name.
[[nodiscard]] std::string list_header();
[[nodiscard]] std::string list_row(const std::string& name, const StreamLayout& layout);
[[nodiscard]] std::string list_row(const std::string& name, const ForeignInfo& info);
[[nodiscard]] std::string list_totals(const ListTotals& totals);

// -v: list_verbose_begin() (the name and the frame table's header), list_verbose_frame()
// per frame (its row, and a line per segment with its transform and coder),
// list_verbose_end() (the totals and the maps; with `color` the maps as strips
// of coloured cells for a terminal).
[[nodiscard]] std::string list_verbose_begin(const std::string& name);
[[nodiscard]] std::string list_verbose_frame(const FrameInfo& frame);
[[nodiscard]] std::string list_verbose_end(const StreamLayout& layout, bool color);
[[nodiscard]] std::string list_verbose(const std::string& name, const ForeignInfo& info);

// --json: {"files": [...]}, one object per file, written as the file is read:
// list_json_begin(); per file list_json_stream_begin(), list_json_frame() per frame (its
// segments with their places), list_json_stream_end() (the totals, or "error" when the
// stream failed part way) or, for a file of another format, list_json_foreign(), or for
// one that could not be read list_json_error(); then list_json_end(). `first` marks the
// first file (or frame).
[[nodiscard]] std::string list_json_begin();
[[nodiscard]] std::string list_json_stream_begin(const std::string& name, bool first);
[[nodiscard]] std::string list_json_frame(const FrameInfo& frame, const StreamLayout& before, bool first);
[[nodiscard]] std::string list_json_stream_end(const StreamLayout& layout, const Status& status);
[[nodiscard]] std::string list_json_foreign(const std::string& name, const ForeignInfo& info, bool first);
[[nodiscard]] std::string list_json_error(const std::string& name, const Status& status, bool first);
[[nodiscard]] std::string list_json_end(bool any);

}  // namespace zarvin::tool
