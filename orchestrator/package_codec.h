// The package engine for callers other than the report programs: a package built and
// decoded on a worker pool, with a choice of deflate engine and a cap on output.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/status.h"
#include "common/thread_pool.h"

namespace zarvin {

// Which deflate writes the gzip members. kZlibExact gives exactly the bytes of the report
// programs (level 9); kLibdeflate is faster at a chosen level 1..12. Every decoder reads
// the members of both.
enum class DeflateEngine : std::uint8_t { kZlibExact, kLibdeflate };

struct PackageOptions {
  DeflateEngine engine = DeflateEngine::kZlibExact;
  int level = 9;  // 1..12 for kLibdeflate; kZlibExact is always level 9
};

// Builds the "ZRGZ" package of `input` cut into `segment_size`-byte segments (the rules
// of compress_concurrent). The bytes depend only on input, segment_size and options,
// never on the pool's size. `pool` null: runs on the calling thread. Fails with
// kInvalidArgument for a cut compress_concurrent refuses or a level out of range, and
// kOutOfMemory. Thread-safe; may be called from several threads sharing one pool.
[[nodiscard]] Result<std::vector<std::uint8_t>> encode_package(std::span<const std::uint8_t> input,
                                                               std::size_t segment_size,
                                                               const PackageOptions& options, ThreadPool* pool);

// Decodes a package, refusing it (with the reason) when it breaks a package rule or its
// original_size exceeds `max_output` (kTooLarge). Segments decode in parallel on `pool`
// (null: the calling thread), each straight into its place. Reads only `package`.
[[nodiscard]] Result<std::vector<std::uint8_t>> decode_package(std::span<const std::uint8_t> package,
                                                               std::uint64_t max_output, ThreadPool* pool);

}  // namespace zarvin
