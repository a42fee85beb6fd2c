// The segmented package "ZRGZ": an 18-byte header, one type code and one 32-bit payload
// length per segment, then the payloads back to back. Little-endian, no padding.
//
// What the format does not protect: the package has no checksum of its own. Only the gzip
// trailers check the gzip segments; a flipped bit in a stored payload, a pattern record,
// the type table or an outcome mark can decode to other bytes and report success.
// Integrity lives one level up, in the ".zrv" stream format's checksum over each chunk
// (engine/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/status.h"
#include "compress/deflate_engine.h"
#include "orchestrator/segment_options.h"

namespace zarvin {

inline constexpr std::uint32_t kPackageMagic = 0x5A47525A;  // "ZRGZ" read as little-endian u32
inline constexpr std::uint16_t kPackageVersion = 1;
inline constexpr std::size_t kPackageHeaderSize = 18;
// Where each header field sits; the tables follow the header (package_types_offset ...).
inline constexpr std::size_t kPackageMagicOffset = 0;
inline constexpr std::size_t kPackageVersionOffset = 4;
inline constexpr std::size_t kPackageOriginalSizeOffset = 6;
inline constexpr std::size_t kPackageSegmentSizeKbOffset = 14;
inline constexpr std::size_t kPackageNumSegmentsOffset = 16;
inline constexpr std::size_t kSegmentTableEntrySize = 1 + 4;  // type code and payload length
inline constexpr std::size_t kSegmentSizeUnit = 1024;         // segment_size_kb counts these
inline constexpr std::size_t kMaxSegments = 0xFFFF;
inline constexpr std::size_t kMaxSegmentSize = 0xFFFF * kSegmentSizeUnit;

inline constexpr std::uint8_t SEGMENT_STORED = 0;
inline constexpr std::uint8_t SEGMENT_ZARVIN = 1;
inline constexpr std::uint8_t SEGMENT_GZIP = 2;
// Read like SEGMENT_ZARVIN by the decoders of the pattern stage; no encoder writes it.
inline constexpr std::uint8_t SEGMENT_ZARVIN_ALIAS = 3;

#pragma pack(push, 1)
struct PackageHeader {
  std::uint32_t magic = kPackageMagic;
  std::uint16_t version = kPackageVersion;
  std::uint64_t original_size = 0;
  std::uint16_t segment_size_kb = 0;
  std::uint16_t num_segments = 0;
};
#pragma pack(pop)
static_assert(sizeof(PackageHeader) == kPackageHeaderSize);
static_assert(offsetof(PackageHeader, version) == kPackageVersionOffset &&
              offsetof(PackageHeader, original_size) == kPackageOriginalSizeOffset &&
              offsetof(PackageHeader, segment_size_kb) == kPackageSegmentSizeKbOffset &&
              offsetof(PackageHeader, num_segments) == kPackageNumSegmentsOffset);

// A package and copies of its parts. `data` is the package itself; the tables and the
// header repeat what it holds. Owns its buffers. PackageHeader is packed (alignment 1),
// so it sits right after num_segments.
struct SegmentPackage {
  std::vector<std::uint8_t> data;
  std::uint64_t size = 0;  // data.size()
  std::vector<std::uint8_t> segment_types;
  std::vector<std::uint32_t> segment_sizes;
  std::uint16_t num_segments = 0;
  PackageHeader header;
};

// Writes `header` as the package's first 18 bytes. REQUIRES: out.size() >= 18.
void write_package_header(const PackageHeader& header, std::span<std::uint8_t> out) noexcept;

// Reads the first 18 bytes as a header; nullopt when fewer are present.
[[nodiscard]] std::optional<PackageHeader> read_package_header(std::span<const std::uint8_t> package) noexcept;

// Where the tables sit: the type table right after the header, then the size table.
[[nodiscard]] constexpr std::size_t package_types_offset() noexcept { return kPackageHeaderSize; }
[[nodiscard]] constexpr std::size_t package_sizes_offset(std::size_t num_segments) noexcept {
  return kPackageHeaderSize + num_segments;
}
[[nodiscard]] constexpr std::size_t package_tables_end(std::size_t num_segments) noexcept {
  return kPackageHeaderSize + kSegmentTableEntrySize * num_segments;
}

// Writes the type and size tables of types.size() segments behind the header.
// REQUIRES: sizes.size() == types.size(), out.size() >= package_tables_end(types.size()).
void write_segment_tables(std::span<const std::uint8_t> types, std::span<const std::uint32_t> sizes,
                          std::span<std::uint8_t> out) noexcept;

// One segment of a checked package: its code, where its payload lies, and its place.
struct SegmentEntry {
  std::size_t index = 0;
  std::uint8_t type = SEGMENT_STORED;
  std::size_t payload_offset = 0;  // in the package
  std::uint32_t payload_size = 0;
  std::size_t place = 0;     // offset of the segment in the decoded output
  std::size_t expected = 0;  // segment length
};

// A package's header and segments, checked against the package's own length.
struct PackageLayout {
  PackageHeader header;
  std::vector<SegmentEntry> segments;
  std::size_t payloads_end = 0;  // offset just past the last payload
};

// Reads and checks everything but the payloads' contents: header present (kTruncated),
// magic (kCorrupt), original_size at most `max_output` (kTooLarge), segment_size_kb at
// least 1 and num_segments the count the sizes give (kCorrupt), both tables and every
// payload inside the package (kTruncated), known type codes (0..2; 3 too with the pattern
// stage) and a stored payload exactly its segment's length (kCorrupt), and no segment
// longer than its payload can restore under `options` (kCorrupt). The version is not
// examined. kOutOfMemory when the entries cannot be held.
[[nodiscard]] Result<PackageLayout> read_package_layout(std::span<const std::uint8_t> package,
                                                        std::uint64_t max_output, const SegmentCodecOptions& options);

// Decodes one checked segment of `package` straight into its place in `out` (the whole
// decoded output), with the chosen inflate and the Zarvin decoder of `options`. kCorrupt when
// it does not decode to exactly its length, kOutOfMemory when its scratch could not be had.
// Thread-safe for distinct segments.
[[nodiscard]] Status decode_segment_into(std::span<const std::uint8_t> package, const SegmentEntry& segment,
                                         std::span<std::uint8_t> out, DeflateEngine inflate,
                                         const SegmentCodecOptions& options) noexcept;

// Decodes a package into a new buffer of its original_size bytes, Zarvin payloads by the
// decoder of `options` (the encoder's). Reads only `package`. The package is checked
// against its own length first: header present, segment_size_kb at least 1, num_segments
// the count that original_size and the segment length give, both tables and every payload
// inside the package, known type codes (0..2; 3 too with the pattern stage), a stored
// payload exactly its segment's length; then every segment must decode to exactly its
// length. Any violation gives nullopt and no partial buffer. A wrong magic also writes
// "Error: Invalid magic header\n" to standard error. Thread-safe for distinct packages.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> decompress_concurrent(std::span<const std::uint8_t> package,
                                                                             const SegmentCodecOptions& options);

// decompress_concurrent for a caller that bounds memory and wants the reason of a refusal:
// the same rules, and also kTooLarge (before anything is allocated) when original_size
// exceeds `max_output`. A wrong magic also writes the message above. The output is sized
// once from the checked header. Thread-safe for distinct packages.
[[nodiscard]] Result<std::vector<std::uint8_t>> decompress_concurrent(std::span<const std::uint8_t> package,
                                                                      std::uint64_t max_output,
                                                                      const SegmentCodecOptions& options);

// Decodes package.data; the record's other fields are not read.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> decompress_concurrent(const SegmentPackage& package,
                                                                             const SegmentCodecOptions& options);

// Releases a package and its buffers; a null package is ignored.
void free_compression_package(std::unique_ptr<SegmentPackage> package) noexcept;

}  // namespace zarvin
