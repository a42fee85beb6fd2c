// gzip files (RFC 1952) read and written by the tool: any number of members in a row, each
// checked against its CRC-32 and length; written as independent members so that the
// members of one file can be compressed side by side.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/stream.h"

namespace zarvin::tool {

// The name and modification time a gzip header may carry (of a file's first member).
struct GzipStoredName {
  std::optional<std::string> name;  // FNAME as stored (not yet checked as a file name)
  std::uint32_t mtime = 0;          // seconds since 1970; 0: none stored
};

// The first member's stored name and time, read from the first bytes of a gzip file
// (`head`, as many as are at hand). nullopt when `head` does not hold a whole header.
[[nodiscard]] std::optional<GzipStoredName> read_gzip_name(std::span<const std::uint8_t> head);

struct GzipSummary {
  std::uint64_t members = 0;
  std::uint64_t original_size = 0;
};

// Decodes every member of the gzip file `in` onto `out`, with zlib's inflate, a buffer of
// input and one of output at a time (memory independent of the file's length). A member's
// bytes reach `out` as they are inflated, before its CRC-32 and length are checked at its
// end, so a caller that must not keep a faulty file's bytes discards what it wrote. Fails
// with kCorrupt ("not a gzip file", "invalid gzip data in member N: <zlib's reason>",
// "checksum mismatch in gzip member N", "length mismatch in gzip member N", "unexpected
// bytes after gzip member N"), kTruncated ("truncated gzip member N"), kUnsupported (a
// method other than deflate, reserved header flags), or the source's or sink's failure.
[[nodiscard]] Result<GzipSummary> decompress_gzip(ByteSource& in, ByteSink& out);

struct GzipCompressOptions {
  int level = 6;  // libdeflate's 1..12
  unsigned threads = 1;  // members compressed at once; 0: every usable core
  // Stored in the first member's header when set (FNAME, MTIME); otherwise neither.
  std::optional<std::string> name;
  std::uint32_t mtime = 0;
  // Members cut where the content says (a rolling hash), not at fixed lengths, so that an
  // edit changes only the members around it.
  bool rsyncable = false;
};

// Bytes of input per member (the last shorter; with rsyncable, at most this).
inline constexpr std::size_t kGzipMemberLength = 4u << 20;

// Compresses everything `in` gives into gzip members on `out` (an empty input gives one
// empty member) with libdeflate. The bytes depend only on the input and the options other
// than `threads`. Fails with kInvalidArgument for a level outside 1..12, kOutOfMemory, or
// the source's or sink's failure.
[[nodiscard]] Status compress_gzip(ByteSource& in, ByteSink& out, const GzipCompressOptions& options);

}  // namespace zarvin::tool
