// Fuzz target: the pooled package engine, with the segment options of every orchestrator program.
// Decode (control bit 0 clear): decode_package on arbitrary package bytes never reads past
// them, and agrees with decompress_concurrent: every package that one restores (and that
// ends with its last payload), decode_package restores to the same bytes, and whatever
// decode_package restores has the claimed length. Round trip (bit 0 set): encode_package of
// a shaped input with the engine and level of the control byte decodes back exactly, and
// with zlib-exact is compress_concurrent's package byte for byte.
// Input: control u8 (bit 0: mode; bits 1..4: libdeflate level 1..12, 0 or above: zlib-exact),
// then the package, or the shaping recipe.
#include <cstdint>
#include <cstring>
#include <vector>

#include "compress/deflate_wrappers.h"
#include "fuzz/byte_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/seeds.h"
#include "fuzz/shaped_input.h"
#include "orchestrator/driver.h"
#include "orchestrator/package.h"
#include "orchestrator/package_codec.h"
#include "orchestrator/segment_options.h"

namespace {

using zarvin::fuzz::ByteReader;
using zarvin::fuzz::ByteWriter;
using zarvin::fuzz::GuardedBuffer;
using zarvin::fuzz::Recipe;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kSegment = 1024;
constexpr std::size_t kMaxInput = 12 * kSegment;
// Claims beyond this are only checked for refusals (pattern records may honestly claim GiB).
constexpr std::uint64_t kDecodeCap = 64u << 20;

zarvin::PackageOptions options_of(std::uint8_t control, const zarvin::SegmentCodecOptions& segments) {
  const int level = (control >> 1) & 0x0F;
  if (level >= 1 && level <= 12) return {zarvin::DeflateEngine::kLibdeflate, level, segments};
  return {zarvin::DeflateEngine::kZlibExact, 9, segments};
}

// decode_package against decompress_concurrent on arbitrary package bytes.
void check_decode(const GuardedBuffer& package, const zarvin::SegmentCodecOptions& segments) {
  const auto got = zarvin::decode_package(package.span(), kDecodeCap, nullptr, segments);
  const auto header = zarvin::read_package_header(package.span());
  if (got) FUZZ_CHECK(header && got->size() == header->original_size);
  if (!header || header->magic != zarvin::kPackageMagic) return;  // the other decoder would print
  const auto programs = zarvin::decompress_concurrent(package.span(), kDecodeCap, segments);
  if (programs) {
    const auto layout = zarvin::read_package_layout(package.span(), kDecodeCap, segments);
    FUZZ_CHECK(layout.ok());
    if (layout->payloads_end == package.size()) FUZZ_CHECK(got && *got == *programs);
  }
}

// encode_package of `input` decodes back exactly, and with zlib-exact is the driver's package.
void check_round_trip(const Bytes& input, const zarvin::PackageOptions& options) {
  const auto package = zarvin::encode_package(input, kSegment, options, nullptr);
  FUZZ_CHECK(package.ok());
  if (options.engine == zarvin::DeflateEngine::kZlibExact) {
    const auto programs = zarvin::compress_concurrent(input, kSegment, false, options.segments);
    FUZZ_CHECK(programs && programs->data == *package);
  }
  GuardedBuffer exact(package->size());
  std::copy(package->begin(), package->end(), exact.data());
  const auto restored = zarvin::decode_package(exact.span(), input.size(), nullptr, options.segments);
  FUZZ_CHECK(restored.ok() && *restored == input);
  FUZZ_CHECK(zarvin::decompress_concurrent(exact.span(), options.segments) == input);
}

void write_seeds(zarvin::fuzz::SeedWriter& seeds) {
  const auto recipe = Recipe().staircase(3000, 0, 30).walk(3000, 1, 2, 5).noise(2000, 4).run(1500, 0).bytes();
  for (const std::uint8_t control : {0x01, 0x03, 0x0D, 0x13, 0x19}) {
    seeds.add("roundtrip-" + std::to_string(control), ByteWriter().u8(control).bytes(recipe).get());
  }
  ByteReader in(recipe);
  const Bytes data = zarvin::fuzz::shape_input(in, kMaxInput);
  for (const auto& configuration : zarvin::kProgramSegmentOptions) {
    for (const std::uint8_t control : {0x00, 0x12}) {
      const auto package = zarvin::encode_package(data, kSegment, options_of(control, configuration.options), nullptr);
      if (package) {
        seeds.add("decode-" + std::to_string(control) + "-" + configuration.name,
                  ByteWriter().u8(0).bytes(*package).get());
      }
    }
  }
}

}  // namespace

ZARVIN_FUZZ_SEEDS(write_seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in({data, size});
  const std::uint8_t control = in.u8();
  if ((control & 1) == 0) {
    const auto rest = in.rest();
    GuardedBuffer package(rest.size());
    if (!rest.empty()) std::copy(rest.begin(), rest.end(), package.data());
    for (const auto& configuration : zarvin::kProgramSegmentOptions) check_decode(package, configuration.options);
    return 0;
  }
  const Bytes input = zarvin::fuzz::shape_input(in, kMaxInput);
  for (const auto& configuration : zarvin::kProgramSegmentOptions) {
    check_round_trip(input, options_of(control, configuration.options));
  }
  return 0;
}
