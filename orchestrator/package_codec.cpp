// Package engine: for now the serial driver and decoder behind the pooled interface.
#include "orchestrator/package_codec.h"

#include "orchestrator/driver.h"
#include "orchestrator/package.h"

namespace zarvin {

Result<std::vector<std::uint8_t>> encode_package(std::span<const std::uint8_t> input, std::size_t segment_size,
                                                 const PackageOptions& options, ThreadPool* /*pool*/) {
  if (options.engine != DeflateEngine::kZlibExact) return {StatusCode::kUnsupported, "libdeflate engine not built"};
  std::unique_ptr<SegmentPackage> package = compress_concurrent(input, segment_size, false);
  if (!package) return {StatusCode::kInvalidArgument, "segment cut refused"};
  return std::move(package->data);
}

Result<std::vector<std::uint8_t>> decode_package(std::span<const std::uint8_t> package, std::uint64_t max_output,
                                                 ThreadPool* /*pool*/) {
  const std::optional<PackageHeader> header = read_package_header(package);
  if (!header) return {StatusCode::kTruncated, "package header truncated"};
  if (header->original_size > max_output) return {StatusCode::kTooLarge, "package larger than allowed"};
  std::optional<std::vector<std::uint8_t>> out = decompress_concurrent(package);
  if (!out) return {StatusCode::kCorrupt, "package does not decode"};
  return std::move(*out);
}

}  // namespace zarvin
