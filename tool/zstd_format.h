// zstd files read and written by the tool through libzstd's streaming interface: any
// number of frames in a row (skippable ones passed over), each frame's checksum checked
// when it carries one.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/stream.h"

namespace zarvin::tool {

struct ZstdSummary {
  std::uint64_t frames = 0;  // frames that hold data (skippable frames not counted)
  std::uint64_t original_size = 0;
};

// Decodes the zstd file `in` onto `out`, a buffer at a time (memory: the frames' window,
// at most 128 MiB, libzstd's default limit). Bytes reach `out` as they are decoded, before
// a frame's checksum is checked at its end. Fails with kCorrupt ("invalid zstd data:
// <libzstd's reason>", "checksum mismatch in zstd frame N"), kTruncated ("truncated zstd
// frame N"), kTooLarge (a window over the limit), kOutOfMemory, or the source's or sink's
// failure.
[[nodiscard]] Result<ZstdSummary> decompress_zstd(ByteSource& in, ByteSink& out);

struct ZstdCompressOptions {
  int level = 3;         // libzstd's levels, negative ones included
  unsigned threads = 1;  // libzstd's workers; 0: every usable core; 1: none
  // Known input length, stored in the frame header.
  std::optional<std::uint64_t> size;
  bool rsyncable = false;  // libzstd's rsyncable mode (needs a worker thread)
};

// Compresses everything `in` gives into one zstd frame with a checksum on `out`. Fails
// with kInvalidArgument (a level libzstd refuses), kOutOfMemory, or the source's or
// sink's failure.
[[nodiscard]] Status compress_zstd(ByteSource& in, ByteSink& out, const ZstdCompressOptions& options);

// libzstd's level range (for messages and the mapping of the tool's levels).
[[nodiscard]] int zstd_min_level() noexcept;
[[nodiscard]] int zstd_max_level() noexcept;

}  // namespace zarvin::tool
