// Fuzz target: decompress_concurrent on arbitrary package bytes, with the segment options of
// every orchestrator program. It must never read past the package, never allocate far
// beyond what its payloads can decode to, and agree with the plain model of the package
// rules: header present, segment_size_kb >= 1, num_segments the count the sizes imply,
// tables and payloads inside the package, known type codes, a stored payload exactly its
// segment's length, and every segment decoded to exactly its length; the result is then
// each segment's bytes in place.
// Input: control u8 (bit 0: keep the magic as given; otherwise "ZRGZ" is written over the
// first four package bytes, so most inputs get past the magic without printing), then the
// package.
#include <cstdint>
#include <cstring>
#include <vector>

#include "compress/deflate_wrappers.h"
#include "fuzz/byte_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/reference.h"
#include "fuzz/seeds.h"
#include "fuzz/shaped_input.h"
#include "orchestrator/driver.h"
#include "orchestrator/package.h"
#include "orchestrator/segment_codec.h"
#include "orchestrator/segment_options.h"

namespace {

using zarvin::fuzz::ByteReader;
using zarvin::fuzz::ByteWriter;
using zarvin::fuzz::GuardedBuffer;
using zarvin::fuzz::Recipe;
using Bytes = std::vector<std::uint8_t>;

// The model's own output buffer is only built for claims up to this size. With the pattern
// stage a 7-byte pattern record legitimately stands for a whole segment (up to 64 MiB),
// so a package of records may honestly claim gigabytes: such claims are skipped there.
constexpr std::uint64_t kModelLimit = 64u << 20;
constexpr std::uint64_t kPhase2ClaimLimit = 256u << 20;

std::uint64_t load(std::span<const std::uint8_t> b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= std::uint64_t{b[at + i]} << (8 * i);
  return v;
}

std::optional<Bytes> model_decode(std::span<const std::uint8_t> p, const zarvin::SegmentCodecOptions& options) {
  if (p.size() < 18 || load(p, 0, 4) != zarvin::kPackageMagic) return std::nullopt;
  const std::uint64_t original = load(p, 6, 8);
  const std::uint64_t segment = load(p, 14, 2) * 1024;
  const std::uint64_t n = load(p, 16, 2);
  if (segment == 0 || n != original / segment + (original % segment != 0)) return std::nullopt;
  if (18 + 5 * n > p.size()) return std::nullopt;
  Bytes out(original);
  std::uint64_t cursor = 18 + 5 * n;
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint8_t type = p[18 + i];
    const std::uint64_t size = load(p, 18 + n + 4 * i, 4);
    const std::uint64_t expected = std::min(segment, original - i * segment);
    if (size > p.size() - cursor) return std::nullopt;
    const auto payload = p.subspan(cursor, size);
    const std::span<std::uint8_t> place(out.data() + i * segment, expected);
    cursor += size;
    if (type == zarvin::SEGMENT_STORED) {
      if (size != expected) return std::nullopt;
      std::copy(payload.begin(), payload.end(), place.begin());
    } else if (type == zarvin::SEGMENT_GZIP) {
      const auto inflated = zarvin::fuzz::reference::inflate_gzip(payload, expected);
      if (!inflated || !inflated->ended || inflated->bytes.size() != expected) return std::nullopt;
      std::copy(inflated->bytes.begin(), inflated->bytes.end(), place.begin());
    } else if (type == zarvin::SEGMENT_ZARVIN || (options.pattern_stage && type == zarvin::SEGMENT_ZARVIN_ALIAS)) {
      if (zarvin::zarvin_decompress_segment(payload, place, options) != expected) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

void write_seeds(zarvin::fuzz::SeedWriter& seeds) {
  const std::vector<std::uint8_t> cycle8 = {1, 2, 3, 5, 8, 13, 21, 34};
  const std::vector<std::pair<const char*, Recipe>> inputs = {
      {"empty", Recipe()},
      {"one-byte", Recipe().run(1, 7)},
      {"mixed", Recipe().staircase(3000, 0, 30).walk(3000, 1, 2, 5).noise(2000, 4).run(1500, 0)},
      {"formulas", Recipe().ramp(2048, 0, 7).fibonacci(2048, 1, 1).cycle(2048, cycle8).noise(1024, 9)},
      {"odd-tail", Recipe().run(1024, 1).walk(1500, 3, 3, 0).literal(std::vector<std::uint8_t>{1, 2, 3})},
  };
  for (const auto& [name, recipe] : inputs) {
    const auto bytes = recipe.bytes();
    ByteReader in(bytes);
    const auto data = zarvin::fuzz::shape_input(in, 1 << 20);
    for (const auto& configuration : zarvin::kProgramSegmentOptions) {
      for (const std::size_t kib : {1, 2}) {
        const auto package = zarvin::compress_concurrent(data, kib * 1024, false, configuration.options);
        if (!package) continue;
        seeds.add(std::string(name) + "-" + std::to_string(kib) + "k-" + configuration.name,
                  ByteWriter().u8(0).bytes(package->data).get());
      }
    }
  }
  // A package near 1 MiB (stored and gzip segments of 64 KiB).
  {
    const auto bytes = Recipe().noise(1 << 19, 5).walk(1 << 19, 3, 3, 0).bytes();
    ByteReader in(bytes);
    const auto data = zarvin::fuzz::shape_input(in, 1 << 20);
    if (const auto package = zarvin::compress_concurrent(data, 64 * 1024, false, zarvin::kPhase2Segments))
      seeds.add("near-1mib-64k", ByteWriter().u8(0).bytes(package->data).get());
  }
  // Headers that lie, and a foreign magic.
  ByteWriter lie;
  lie.u32(zarvin::kPackageMagic).u16(1).u64(40ull * 0xFFFF * 1024).u16(0xFFFF).u16(40);
  for (int i = 0; i < 40; ++i) lie.u8(zarvin::SEGMENT_GZIP);
  for (int i = 0; i < 40; ++i) lie.u32(0);
  seeds.add("claims-2.5gib", ByteWriter().u8(0).bytes(lie.get()).get());
  seeds.add("bad-magic", ByteWriter().u8(1).u32(0x5A47525B).u16(1).u64(0).u16(1).u16(0).get());
  seeds.add("short-header", ByteWriter().u8(0).u32(zarvin::kPackageMagic).u16(1).get());
}

}  // namespace

ZARVIN_FUZZ_SEEDS(write_seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in({data, size});
  const std::uint8_t control = in.u8();
  const auto rest = in.rest();
  GuardedBuffer package(rest.size());
  if (!rest.empty()) std::copy(rest.begin(), rest.end(), package.data());
  if ((control & 1) == 0 && package.size() >= 4) {
    const std::uint8_t magic[4] = {'Z', 'R', 'G', 'Z'};
    std::memcpy(package.data(), magic, 4);
  }
  const std::uint64_t claim = package.size() >= 18 ? load(package.span(), 6, 8) : 0;
  for (const auto& configuration : zarvin::kProgramSegmentOptions) {
    const zarvin::SegmentCodecOptions& options = configuration.options;
    if (options.pattern_stage && claim > kPhase2ClaimLimit) continue;
    const auto got = zarvin::decompress_concurrent(package.span(), options);
    if (got) FUZZ_CHECK(got->size() == claim);
    if (claim > kModelLimit) continue;
    const auto expected = model_decode(package.span(), options);
    FUZZ_CHECK(got.has_value() == expected.has_value());
    if (got) FUZZ_CHECK(*got == *expected);
  }
  return 0;
}
