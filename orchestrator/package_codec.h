// The package engine for callers other than the report programs: a package built and
// decoded on a worker pool, with a choice of deflate engine and a cap on output.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "common/status.h"
#include "common/thread_pool.h"
#include "compress/deflate_engine.h"
#include "orchestrator/segment_options.h"

namespace zarvin {

// The segment codec the package engine runs unless told otherwise: the pattern stage's, the
// configuration the file tool's version 1 frames were written with. Its decoder also reads
// every package the other configurations write.
inline constexpr SegmentCodecOptions kPackageEngineSegments = kPhase2Segments;

// Which deflate writes the gzip members (DeflateEngine, compress/deflate_engine.h):
// kZlibExact gives exactly the bytes of the report programs (level 9); kLibdeflate is
// faster at a chosen level 1..12. Every decoder reads the members of both. `segments`: how
// the Zarvin worker codes (valid_segment_codec_options).
struct PackageOptions {
  DeflateEngine engine = DeflateEngine::kZlibExact;
  int level = 9;  // 1..12 for kLibdeflate; kZlibExact is always level 9 and ignores it
  SegmentCodecOptions segments = kPackageEngineSegments;
};

// Builds the "ZRGZ" package of `input` cut into `segment_size`-byte segments by the rules
// of compress_concurrent: each segment's Zarvin and gzip workers run as two pool tasks and
// the segment is judged as there. The bytes depend only on input, segment_size and
// options, never on the pool's size: with kZlibExact they are compress_concurrent's with
// the same segment options. `pool` null: runs on the calling thread. Fails with
// kInvalidArgument for a cut compress_concurrent refuses, a level out of range or invalid
// segment options, and kOutOfMemory. Thread-safe; may be called from several threads
// sharing one pool. Memory: the input, the package, and
// two buffers of twice the segment length per segment being worked on.
[[nodiscard]] Result<std::vector<std::uint8_t>> encode_package(std::span<const std::uint8_t> input,
                                                               std::size_t segment_size,
                                                               const PackageOptions& options, ThreadPool* pool);

// encode_package on a pool of its own: default_thread_count() threads for the tasks.
[[nodiscard]] Result<std::vector<std::uint8_t>> encode_package(std::span<const std::uint8_t> input,
                                                               std::size_t segment_size,
                                                               const PackageOptions& options);

// Decodes a package by the rules of decompress_concurrent (read_package_layout, then every
// segment to exactly its length), refusing it with the reason: kTruncated, kCorrupt (also
// for bytes after the last payload, which decompress_concurrent ignores), kTooLarge when
// original_size exceeds `max_output` (before anything is allocated), kOutOfMemory. The
// output is sized once; segments decode in parallel on `pool` (null: the calling thread),
// each straight into its place, with libdeflate's inflate and the Zarvin decoder of
// `segments`: every package decompress_concurrent restores with the same segment options
// comes out the same. Prints nothing; reads only `package`.
// Thread-safe; may be called from several threads sharing one pool.
[[nodiscard]] Result<std::vector<std::uint8_t>> decode_package(
    std::span<const std::uint8_t> package, std::uint64_t max_output, ThreadPool* pool,
    const SegmentCodecOptions& segments = kPackageEngineSegments);

// decode_package into the caller's buffer, which must be exactly the package's
// original_size bytes long (read_package_header tells it; kInvalidArgument otherwise, and
// every refusal of decode_package with out.size() as the cap). A reused buffer saves the
// page faults of a fresh one (a fresh vector costs about 0.5 ms per MiB to zero, on one
// thread). On failure `out` holds nothing meaningful.
[[nodiscard]] Status decode_package_into(std::span<const std::uint8_t> package, std::span<std::uint8_t> out,
                                         ThreadPool* pool, const SegmentCodecOptions& segments = kPackageEngineSegments);

// Called with a segment's index and its decoded bytes in `out`, on the thread that decoded
// it, right after it did (while those bytes are still in that processor's cache).
using SegmentDecoded = std::function<void(std::size_t segment, std::span<const std::uint8_t> bytes)>;

// decode_package_into, calling `decoded` for each segment that decoded to its length
// (segments may be seen in any order and at once on several threads).
[[nodiscard]] Status decode_package_into(std::span<const std::uint8_t> package, std::span<std::uint8_t> out,
                                         ThreadPool* pool, const SegmentDecoded& decoded,
                                         const SegmentCodecOptions& segments = kPackageEngineSegments);

// decode_package on a pool of its own: default_thread_count() threads for the segments.
[[nodiscard]] Result<std::vector<std::uint8_t>> decode_package(
    std::span<const std::uint8_t> package, std::uint64_t max_output,
    const SegmentCodecOptions& segments = kPackageEngineSegments);

}  // namespace zarvin
