// Package header, the package decoder and the package's release.
#include "orchestrator/package.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "common/little_endian.h"
#include "compress/deflate_wrappers.h"
#include "orchestrator/build_options.h"
#include "orchestrator/segment_codec.h"

namespace zarvin {
namespace {

constexpr char kBadMagicMessage[] = "Error: Invalid magic header\n";

struct SegmentEntry {
  std::uint8_t type;
  std::size_t offset;    // payload offset in the package
  std::uint32_t size;    // payload length
  std::size_t expected;  // segment length
};

// The longest segment a payload of this type can restore.
std::uint64_t segment_output_bound(std::uint8_t type, std::span<const std::uint8_t> payload) noexcept {
  switch (type) {
    case SEGMENT_STORED: return payload.size();
    case SEGMENT_GZIP: return std::uint64_t{payload.size()} * kInflateMaxExpansion;
    default: return zarvin_segment_output_bound(payload);
  }
}

bool known_type(std::uint8_t type) noexcept {
  return type == SEGMENT_STORED || type == SEGMENT_ZARVIN || type == SEGMENT_GZIP ||
         (kOrchPhase2 && type == SEGMENT_ZARVIN_ALIAS);
}

// Checks the tables against the header and the package length; the entries on success.
std::optional<std::vector<SegmentEntry>> read_segment_table(std::span<const std::uint8_t> package,
                                                           const PackageHeader& h) {
  if (h.segment_size_kb == 0) return std::nullopt;
  const std::uint64_t segment = std::uint64_t{h.segment_size_kb} * kSegmentSizeUnit;
  const std::uint64_t n = h.num_segments;
  if (n != h.original_size / segment + (h.original_size % segment != 0 ? 1 : 0)) return std::nullopt;
  const std::uint64_t tables_end = kPackageHeaderSize + kSegmentTableEntrySize * n;
  if (tables_end > package.size()) return std::nullopt;

  std::vector<SegmentEntry> entries;
  entries.reserve(n);
  const std::uint8_t* types = package.data() + kPackageHeaderSize;
  const std::uint8_t* sizes = types + n;
  std::uint64_t cursor = tables_end;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint8_t type = types[i];
    const std::uint32_t size = load_le<std::uint32_t>(sizes + 4 * i);
    const std::uint64_t expected = std::min(segment, h.original_size - i * segment);
    if (!known_type(type)) return std::nullopt;
    if (type == SEGMENT_STORED && size != expected) return std::nullopt;
    if (size > package.size() - cursor) return std::nullopt;
    if (expected > segment_output_bound(type, package.subspan(cursor, size))) return std::nullopt;
    entries.push_back({type, static_cast<std::size_t>(cursor), size, static_cast<std::size_t>(expected)});
    cursor += size;
  }
  return entries;
}

}  // namespace

void write_package_header(const PackageHeader& h, std::span<std::uint8_t> out) noexcept {
  std::uint8_t* p = out.data();
  store_le(p + 0, h.magic);
  store_le(p + 4, h.version);
  store_le(p + 6, h.original_size);
  store_le(p + 14, h.segment_size_kb);
  store_le(p + 16, h.num_segments);
}

std::optional<PackageHeader> read_package_header(std::span<const std::uint8_t> package) noexcept {
  if (package.size() < kPackageHeaderSize) return std::nullopt;
  const std::uint8_t* p = package.data();
  PackageHeader h;
  h.magic = load_le<std::uint32_t>(p + 0);
  h.version = load_le<std::uint16_t>(p + 4);
  h.original_size = load_le<std::uint64_t>(p + 6);
  h.segment_size_kb = load_le<std::uint16_t>(p + 14);
  h.num_segments = load_le<std::uint16_t>(p + 16);
  return h;
}

std::optional<std::vector<std::uint8_t>> decompress_concurrent(std::span<const std::uint8_t> package) {
  const std::optional<PackageHeader> header = read_package_header(package);
  if (!header) return std::nullopt;
  if (header->magic != kPackageMagic) {
    std::fputs(kBadMagicMessage, stderr);
    return std::nullopt;
  }
  // The version is not examined: every version so far has this layout.
  std::optional<std::vector<SegmentEntry>> entries;
  try {
    entries = read_segment_table(package, *header);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  if (!entries) return std::nullopt;
  if (header->original_size > SIZE_MAX) return std::nullopt;

  // The output grows segment by segment, as each one decodes: a package that claims more
  // than its payloads restore fails before it has cost more than what it really produced
  // (and one segment's bounded claim). Packages rarely shrink their input more than this.
  constexpr std::uint64_t kFirstReserveRatio = 4;
  std::vector<std::uint8_t> out;
  try {
    const std::uint64_t claimed = header->original_size;  // a copy: the header is packed
    out.reserve(static_cast<std::size_t>(std::min(claimed, kFirstReserveRatio * std::uint64_t{package.size()})));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  for (const SegmentEntry& e : *entries) {
    const std::span<const std::uint8_t> payload = package.subspan(e.offset, e.size);
    const std::size_t at = out.size();
    try {
      out.resize(at + e.expected);
    } catch (const std::bad_alloc&) {
      return std::nullopt;
    }
    const std::span<std::uint8_t> place = std::span<std::uint8_t>(out).subspan(at, e.expected);
    std::size_t written = 0;
    switch (e.type) {
      case SEGMENT_STORED:
        std::copy(payload.begin(), payload.end(), place.begin());
        written = payload.size();
        break;
      case SEGMENT_GZIP:
        written = gzip_decompress_internal(payload, place);
        break;
      default:  // SEGMENT_ZARVIN, and its alias in the phase-2 build
        written = zarvin_decompress_segment(payload, place);
        break;
    }
    if (written != e.expected) return std::nullopt;
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> decompress_concurrent(const SegmentPackage& package) {
  return decompress_concurrent(std::span<const std::uint8_t>(package.data));
}

void free_compression_package(std::unique_ptr<SegmentPackage> package) noexcept { package.reset(); }

}  // namespace zarvin
