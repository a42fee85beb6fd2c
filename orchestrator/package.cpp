// Package header and tables, the package decoder and the package's release.
#include "orchestrator/package.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include "common/little_endian.h"
#include "common/scratch.h"
#include "compress/deflate_wrappers.h"
#include "orchestrator/segment_codec.h"

namespace zarvin {
namespace {

constexpr char kBadMagicMessage[] = "Error: Invalid magic header\n";

// The longest segment a payload of this type can restore.
std::uint64_t segment_output_bound(std::uint8_t type, std::span<const std::uint8_t> payload,
                                   const SegmentCodecOptions& options) noexcept {
  switch (type) {
    case SEGMENT_STORED: return payload.size();
    // The payload length comes from a 32-bit table field, and the product is taken in 64 bits.
    case SEGMENT_GZIP: return std::uint64_t{payload.size()} * kInflateMaxExpansion;
    default: return zarvin_segment_output_bound(payload, options);
  }
}

// Code 3 passes only with the pattern stage; otherwise it is refused here and never reaches the
// default branch of the decoder's switch.
bool known_type(std::uint8_t type, const SegmentCodecOptions& options) noexcept {
  return type == SEGMENT_STORED || type == SEGMENT_ZARVIN || type == SEGMENT_GZIP ||
         (options.pattern_stage && type == SEGMENT_ZARVIN_ALIAS);
}

std::string segment_detail(std::uint64_t i, const char* what) { return "segment " + std::to_string(i) + ": " + what; }

// A failure naming its segment; the bare code when not even the text can be had.
Status segment_failure(StatusCode code, std::size_t i, const char* what) noexcept {
  // Building the text can throw, and an exception leaving this noexcept function would end the
  // program, so the code alone is returned instead.
  try {
    return {code, segment_detail(i, what)};
  } catch (const std::bad_alloc&) {
    return {code};
  }
}

// Checks the tables against the header and the package length.
Status read_segment_table(std::span<const std::uint8_t> package, const SegmentCodecOptions& options,
                          PackageLayout& layout) {
  const PackageHeader& h = layout.header;
  // Must come before the count check below, which divides by the segment length.
  if (h.segment_size_kb == 0) return {StatusCode::kCorrupt, "package segment size is 0"};
  const std::uint64_t segment = std::uint64_t{h.segment_size_kb} * kSegmentSizeUnit;
  const std::uint64_t original = h.original_size;
  const std::uint64_t n = h.num_segments;
  // Rounds up without adding segment - 1 to original, which could wrap for a huge claimed size.
  // For 2,500 bytes in 1,024-byte segments: 2 whole ones plus a remainder of 452 require n = 3. An
  // original size of 0 requires n = 0.
  if (n != original / segment + (original % segment != 0 ? 1 : 0)) {
    return {StatusCode::kCorrupt, "package segment count disagrees with its sizes"};
  }
  // With n at most 65,535 this is at most 327,693, so it cannot overflow. The check has to precede
  // the loop, which reads both tables without further bounds tests.
  const std::uint64_t tables_end = package_tables_end(n);
  if (tables_end > package.size()) return {StatusCode::kTruncated, "package tables truncated"};

  layout.segments.reserve(n);
  const std::uint8_t* types = package.data() + package_types_offset();
  const std::uint8_t* sizes = package.data() + package_sizes_offset(n);
  // Invariant of the loop: cursor never passes package.size(), because a payload is added only
  // after it was found to fit.
  std::uint64_t cursor = tables_end;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint8_t type = types[i];
    const std::uint32_t size = load_le<std::uint32_t>(sizes + 4 * i);
    // The last segment takes what is left: for 2,500 bytes and i = 2 this is min(1024, 452) = 452.
    // The count check ensures that i * segment stays below original, so the subtraction cannot
    // wrap.
    const std::uint64_t expected = std::min(segment, original - i * segment);
    if (!known_type(type, options)) return {StatusCode::kCorrupt, segment_detail(i, "unknown type code")};
    // decode_segment_into copies a stored payload whole into its place, so a longer one would run
    // past the segment.
    if (type == SEGMENT_STORED && size != expected) {
      return {StatusCode::kCorrupt, segment_detail(i, "stored payload is not its segment's length")};
    }
    // Compares with the remaining bytes, which cannot wrap given the invariant on cursor. It must
    // come before the subspan below, which does no checking of its own.
    if (size > package.size() - cursor) return {StatusCode::kTruncated, segment_detail(i, "payload truncated")};
    // Ties each claimed length to real payload bytes, so a tiny package cannot make the decoder
    // allocate a huge output.
    if (expected > segment_output_bound(type, package.subspan(cursor, size), options)) {
      return {StatusCode::kCorrupt, segment_detail(i, "claims more than its payload can restore")};
    }
    SegmentEntry& e = layout.segments.emplace_back();
    e.index = static_cast<std::size_t>(i);
    e.type = type;
    e.payload_offset = static_cast<std::size_t>(cursor);
    e.payload_size = size;
    e.place = static_cast<std::size_t>(i * segment);
    e.expected = static_cast<std::size_t>(expected);
    cursor += size;
  }
  // Bytes after the last payload are not an error here; a caller that cares can compare this
  // offset with the package length.
  layout.payloads_end = static_cast<std::size_t>(cursor);
  return {};
}

}  // namespace

// Fields go out one at a time at their fixed offsets, so the result does not depend on the host's
// byte order.
void write_package_header(const PackageHeader& h, std::span<std::uint8_t> out) noexcept {
  std::uint8_t* p = out.data();
  store_le(p + kPackageMagicOffset, h.magic);
  store_le(p + kPackageVersionOffset, h.version);
  store_le(p + kPackageOriginalSizeOffset, h.original_size);
  store_le(p + kPackageSegmentSizeKbOffset, h.segment_size_kb);
  store_le(p + kPackageNumSegmentsOffset, h.num_segments);
}

// Checks the length only; magic, sizes and count are returned as found and must be judged by the
// caller.
std::optional<PackageHeader> read_package_header(std::span<const std::uint8_t> package) noexcept {
  if (package.size() < kPackageHeaderSize) return std::nullopt;
  const std::uint8_t* p = package.data();
  PackageHeader h;
  h.magic = load_le<std::uint32_t>(p + kPackageMagicOffset);
  h.version = load_le<std::uint16_t>(p + kPackageVersionOffset);
  h.original_size = load_le<std::uint64_t>(p + kPackageOriginalSizeOffset);
  h.segment_size_kb = load_le<std::uint16_t>(p + kPackageSegmentSizeKbOffset);
  h.num_segments = load_le<std::uint16_t>(p + kPackageNumSegmentsOffset);
  return h;
}

// The size table starts where the type table ends, so its offset depends on n: for 3 segments the
// types take bytes 18 to 20 and the sizes 21 to 32, and the payloads start at 33.
void write_segment_tables(std::span<const std::uint8_t> types, std::span<const std::uint32_t> sizes,
                          std::span<std::uint8_t> out) noexcept {
  const std::size_t n = types.size();
  std::copy(types.begin(), types.end(), out.begin() + package_types_offset());
  std::uint8_t* size_table = out.data() + package_sizes_offset(n);
  for (std::size_t i = 0; i < n; ++i) store_le(size_table + 4 * i, sizes[i]);
}

// Checks run from cheap to costly: header length, magic, claimed size, then the tables, so foreign
// data is refused by its magic before its other fields are interpreted.
Result<PackageLayout> read_package_layout(std::span<const std::uint8_t> package, std::uint64_t max_output,
                                          const SegmentCodecOptions& options) {
  const std::optional<PackageHeader> header = read_package_header(package);
  if (!header) return {StatusCode::kTruncated, "package header truncated"};
  if (header->magic != kPackageMagic) return {StatusCode::kCorrupt, "not a package (wrong magic)"};
  const std::uint64_t claimed = header->original_size;  // a copy: the header is packed
  // The SIZE_MAX test matters where size_t has 32 bits: it makes the later casts of places and
  // lengths to size_t lossless.
  if (claimed > max_output || claimed > SIZE_MAX) {
    return {StatusCode::kTooLarge, "package of " + std::to_string(claimed) + " bytes exceeds the limit of " +
                                       std::to_string(std::min<std::uint64_t>(max_output, SIZE_MAX))};
  }
  // Covers both the entry list and the texts of table failures, since either can run out of
  // memory.
  try {
    PackageLayout layout;
    layout.header = *header;
    if (Status s = read_segment_table(package, options, layout); !s) return s;
    return layout;
  } catch (const std::bad_alloc&) {
    return {StatusCode::kOutOfMemory, "out of memory for the package tables"};
  }
}

// Relies on an entry that read_package_layout produced for this same package, and on an out of at
// least original_size bytes: neither subspan checks its bounds. Only the segment's own place is
// handed to the decoders, so distinct segments do not overlap.
Status decode_segment_into(std::span<const std::uint8_t> package, const SegmentEntry& e, std::span<std::uint8_t> out,
                           DeflateEngine inflate, const SegmentCodecOptions& options) noexcept {
  const std::span<const std::uint8_t> payload = package.subspan(e.payload_offset, e.payload_size);
  const std::span<std::uint8_t> place = out.subspan(e.place, e.expected);
  SegmentDecode d;
  switch (e.type) {
    case SEGMENT_STORED:
      std::copy(payload.begin(), payload.end(), place.begin());
      d.written = payload.size();
      break;
    case SEGMENT_GZIP:
      d.written = inflate_member(inflate, payload, place);
      break;
    default:  // SEGMENT_ZARVIN, and its alias with the pattern stage
      d = zarvin_decode_segment(payload, place, inflate, options);
      break;
  }
  // Tested before the length, so that a lack of memory is not reported as a corrupt package.
  if (d.out_of_memory) return segment_failure(StatusCode::kOutOfMemory, e.index, "out of memory for its scratch");
  if (d.written != e.expected) return segment_failure(StatusCode::kCorrupt, e.index, "does not decode to its length");
  return {};
}

Result<std::vector<std::uint8_t>> decompress_concurrent(std::span<const std::uint8_t> package,
                                                        std::uint64_t max_output, const SegmentCodecOptions& options) {
  // Prints only when a whole header is present with another magic; a package under 18 bytes is
  // refused silently. The refusal itself comes from read_package_layout, which reads the header
  // again.
  if (const std::optional<PackageHeader> h = read_package_header(package); h && h->magic != kPackageMagic) {
    std::fputs(kBadMagicMessage, stderr);
  }
  Result<PackageLayout> layout = read_package_layout(package, max_output, options);
  if (!layout) return layout.status();
  // Sized once: every segment's claim is within what its payload can restore.
  std::optional<std::vector<std::uint8_t>> out = allocate_bytes(static_cast<std::size_t>(layout->header.original_size));
  if (!out) return {StatusCode::kOutOfMemory, "out of memory for the package's output"};
  // Segments are decoded in order on the calling thread. The first failure returns and the buffer
  // is dropped with it, so no partial output gets out.
  for (const SegmentEntry& e : layout->segments) {
    if (Status s = decode_segment_into(package, e, *out, DeflateEngine::kZlibExact, options); !s) return s;
  }
  // Moves the buffer out of the optional, so the decoded bytes are not copied.
  return std::move(*out);
}

std::optional<std::vector<std::uint8_t>> decompress_concurrent(std::span<const std::uint8_t> package,
                                                               const SegmentCodecOptions& options) {
  // UINT64_MAX lifts the caller's limit and leaves only the SIZE_MAX test. The reason for a
  // failure is lost here, as every error becomes nullopt.
  Result<std::vector<std::uint8_t>> out = decompress_concurrent(package, UINT64_MAX, options);
  if (!out) return std::nullopt;
  return std::move(out).value();
}

std::optional<std::vector<std::uint8_t>> decompress_concurrent(const SegmentPackage& package,
                                                               const SegmentCodecOptions& options) {
  return decompress_concurrent(std::span<const std::uint8_t>(package.data), options);
}

// Taking the pointer by value makes the caller hand over ownership with std::move, which leaves
// its own pointer null.
void free_compression_package(std::unique_ptr<SegmentPackage> package) noexcept { package.reset(); }

}  // namespace zarvin
