// The three formats behind one call each: decode whichever an input holds, told by its
// magic; encode into the one chosen with --format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/stream.h"
#include "tool/input_format.h"

namespace zarvin::tool {

struct DecodeSummary {
  StreamFormat format = StreamFormat::kZrv;
  std::uint64_t original_size = 0;
  std::uint64_t units = 0;  // gzip members or zstd frames; 0 for ".zrv" (see list_stream)
};

// Decodes `in` onto `out` in the format its first bytes show (detect_format); a stream of
// none of them is refused by the ".zrv" decoder ("not a .zrv stream"). `zrv` applies to a
// ".zrv" stream (threads, progress). Failures are the format's decoder's.
[[nodiscard]] Result<DecodeSummary> decode_any(PeekableSource& in, ByteSink& out, const StreamDecompressOptions& zrv);

struct EncodeOptions {
  StreamFormat format = StreamFormat::kZrv;
  int level = 0;             // the tool's level (-N, --fast, --best); 0: the format's default
  unsigned threads = 0;      // 0: every usable core
  ProgressCallback progress;  // ".zrv" only
  SegmentCounter* segment_progress = nullptr;  // ".zrv" only
  std::optional<std::uint64_t> size;  // the input's length when known (zstd stores it)
  std::optional<std::string> stored_name;  // gzip: FNAME of the first member
  std::uint32_t stored_mtime = 0;          // gzip: MTIME
  bool rsyncable = false;    // gzip and zstd only
};

// The level `format` is written at for the tool's `level` (0: that format's default):
// ".zrv" and zstd take it as it is; gzip (libdeflate 1..12, default 6) clamps it.
[[nodiscard]] int format_level(StreamFormat format, int level) noexcept;

// Encodes everything `in` gives into `options.format` on `out`.
[[nodiscard]] Status encode_as(ByteSource& in, ByteSink& out, const EncodeOptions& options);

}  // namespace zarvin::tool
