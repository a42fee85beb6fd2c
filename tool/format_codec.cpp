// Dispatch to the ".zrv" engine, the gzip reader and writer, and libzstd.
#include "tool/format_codec.h"

#include <algorithm>

#include "tool/gzip_format.h"
#include "tool/options.h"
#include "tool/zstd_format.h"

namespace zarvin::tool {
namespace {

// Used when the tool's level is 0. For gzip, a nonzero level is brought into 1..12 instead: 19
// becomes 12 and -5 becomes 1.
constexpr int kGzipDefaultLevel = 6;
constexpr int kGzipMinLevel = 1;
constexpr int kGzipMaxLevel = 12;
constexpr int kZstdDefaultLevel = 3;

}  // namespace

// Zero is tested before the clamp, so for gzip it gives 6 and not the lower bound 1. The result
// for gzip lies within the range compress_gzip() accepts; the other two formats get an explicit
// level unchanged, with no range check here.
int format_level(StreamFormat format, int level) noexcept {
  switch (format) {
    case StreamFormat::kZrv: return level == 0 ? kDefaultLevel : level;
    case StreamFormat::kGzip: return level == 0 ? kGzipDefaultLevel : std::clamp(level, kGzipMinLevel, kGzipMaxLevel);
    case StreamFormat::kZstd: return level == 0 ? kZstdDefaultLevel : level;
  }
  return level;
}

Result<DecodeSummary> decode_any(PeekableSource& in, ByteSink& out, const StreamDecompressOptions& zrv) {
  // The magic is looked at without being taken: the decoder chosen below parses the stream from
  // its first byte again.
  Result<std::span<const std::uint8_t>> head = in.peek(kMagicLength);
  if (!head) return head.status();
  DecodeSummary summary;
  summary.format = detect_format(*head);
  switch (summary.format) {
    case StreamFormat::kGzip: {
      Result<GzipSummary> g = decompress_gzip(in, out);
      if (!g) return g.status();
      summary.units = g->members;
      summary.original_size = g->original_size;
      return summary;
    }
    case StreamFormat::kZstd: {
      Result<ZstdSummary> z = decompress_zstd(in, out);
      if (!z) return z.status();
      summary.units = z->frames;
      summary.original_size = z->original_size;
      return summary;
    }
    case StreamFormat::kZrv: break;
  }
  // Reached for kZrv alone. The summary keeps its zeros here, so an original_size of 0 from a
  // ".zrv" stream says nothing about how much was written.
  if (Status s = decompress_stream(in, out, zrv); !s) return s;
  return summary;
}

Status encode_as(ByteSource& in, ByteSink& out, const EncodeOptions& o) {
  const int level = format_level(o.format, o.level);
  switch (o.format) {
    case StreamFormat::kGzip: {
      GzipCompressOptions g;
      g.level = level;
      g.threads = o.threads;
      g.name = o.stored_name;
      g.mtime = o.stored_mtime;
      g.rsyncable = o.rsyncable;
      return compress_gzip(in, out, g);
    }
    case StreamFormat::kZstd: {
      ZstdCompressOptions z;
      z.level = level;
      z.threads = o.threads;
      z.size = o.size;
      z.rsyncable = o.rsyncable;
      return compress_zstd(in, out, z);
    }
    case StreamFormat::kZrv: break;
  }
  // The ".zrv" path takes only the level, the threads and the two progress hooks; size, stored
  // name, time and rsyncable have no effect on it.
  StreamCompressOptions options;
  options.level = level;
  options.threads = o.threads;
  options.progress = o.progress;
  options.segment_progress = o.segment_progress;
  return compress_stream(in, out, options);
}

}  // namespace zarvin::tool
