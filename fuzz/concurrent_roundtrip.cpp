// Fuzz target: compress_concurrent with 1 KiB segments and a quiet report, then
// decompress_concurrent, with the segment options of every orchestrator program. The package
// must be exactly what its rules build from the two workers' results (header, type and
// size tables, the strictly smaller result or gzip on a tie, stored when the winner is 0
// or not below 98 % of its segment), the record's fields must repeat the package, two
// runs must give the same bytes, and the package must decode back to the input exactly.
// Input: a shaping recipe (a first opcode byte of 250 or more allows 64 segments, else 12).
#include <cstdint>
#include <iterator>
#include <vector>

#include "compress/deflate_wrappers.h"
#include "fuzz/byte_reader.h"
#include "fuzz/census.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/seeds.h"
#include "fuzz/shaped_input.h"
#include "orchestrator/driver.h"
#include "orchestrator/package.h"
#include "orchestrator/segment_codec.h"
#include "orchestrator/segment_options.h"
#include "orchestrator/segment_outcome.h"

namespace {

using zarvin::fuzz::ByteReader;
using zarvin::fuzz::GuardedBuffer;
using zarvin::fuzz::Recipe;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kSegment = 1024;
// Inputs up to 12 segments; a recipe whose first opcode byte is 250 or more (opcodes are
// taken modulo the piece count, so any of the first six pieces) may fill 64.
constexpr std::size_t kMaxInput = 12 * kSegment;
constexpr std::size_t kMaxBigInput = 64 * kSegment;
constexpr std::uint8_t kBigOpcode = 250;

constexpr const char* kSegmentKinds[] = {"stored",          "gzip",           "zarvin delta + RLE",
                                         "zarvin RLE",      "zarvin delta",   "zarvin linear record",
                                         "zarvin other"};
zarvin::fuzz::Census<std::size(kSegmentKinds)> census(kSegmentKinds);

std::size_t segment_kind(std::uint8_t type, std::span<const std::uint8_t> payload) {
  if (type == zarvin::SEGMENT_STORED) return 0;
  if (type == zarvin::SEGMENT_GZIP) return 1;
  if (payload.size() > 9 && payload[0] == 0x1F) {
    if (payload[9] == zarvin::kMarkDeltaRle) return 2;
    if (payload[9] == zarvin::kMarkRle) return 3;
    if (payload[9] == zarvin::kMarkDelta) return 4;
  }
  if (!payload.empty() && payload[0] == 1) return 5;
  return 6;
}

std::uint64_t load(std::span<const std::uint8_t> b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= std::uint64_t{b[at + i]} << (8 * i);
  return v;
}

void write_seeds(zarvin::fuzz::SeedWriter& seeds) {
  const std::vector<std::uint8_t> cycle8 = {1, 2, 3, 5, 8, 13, 21, 34};
  const std::vector<std::pair<const char*, Recipe>> inputs = {
      {"empty", Recipe()},
      {"one-byte", Recipe().run(1, 7)},
      {"one-segment", Recipe().walk(1024, 2, 2, 0)},
      {"segment-and-one", Recipe().run(1025, 0)},
      {"mixed", Recipe().staircase(8192, 0, 1024).walk(8192, 1, 2, 5).noise(8192, 4)},
      {"formulas", Recipe().ramp(4096, 0, 7).fibonacci(4096, 1, 1).cycle(4096, cycle8).quadratic(4096, 0)},
      {"ties", Recipe().noise(700, 1).run(324, 5).noise(1024, 2)},
      {"broken-ramp", Recipe().ramp(4096, 3, 7).perturb(3000, 4).noise(1000, 3)},
  };
  for (const auto& [name, recipe] : inputs) seeds.add(name, recipe.bytes());
  // Up to 64 segments: the first opcode moved into the big range (noise is piece 5).
  auto big = Recipe().noise(20000, 3).staircase(20000, 0, 1024).ramp(20000, 1, 7).bytes();
  big[0] = static_cast<std::uint8_t>(big[0] + kBigOpcode);
  seeds.add("big-mixed", big);
}

// One configuration's package of `input`, checked against the rules and decoded back.
void check_configuration(const GuardedBuffer& input, const zarvin::SegmentCodecOptions& options) {
  const std::size_t len = input.size();
  const auto package = zarvin::compress_concurrent(input.span(), kSegment, false, options);
  FUZZ_CHECK(package != nullptr);
  const Bytes& p = package->data;
  const std::size_t n = (len + kSegment - 1) / kSegment;
  FUZZ_CHECK(p.size() >= 18 + 5 * n && package->size == p.size());
  FUZZ_CHECK(load(p, 0, 4) == zarvin::kPackageMagic && load(p, 4, 2) == 1);
  FUZZ_CHECK(load(p, 6, 8) == len && load(p, 14, 2) == 1 && load(p, 16, 2) == n);
  FUZZ_CHECK(package->num_segments == n && package->segment_types.size() == n && package->segment_sizes.size() == n);
  FUZZ_CHECK(package->header.magic == zarvin::kPackageMagic && package->header.original_size == len &&
             package->header.segment_size_kb == 1 && package->header.num_segments == n);

  // Each segment as the rules decide it, from the two workers' results.
  std::size_t cursor = 18 + 5 * n;
  for (std::size_t i = 0; i < n; ++i) {
    const auto segment = input.span().subspan(i * kSegment, std::min(kSegment, len - i * kSegment));
    GuardedBuffer zarvin_out(2 * segment.size());
    GuardedBuffer gzip_out(2 * segment.size());
    const std::size_t z = zarvin::zarvin_compress_segment(segment, zarvin_out.span(), options);
    const std::size_t g = zarvin::gzip_compress_internal(segment, gzip_out.span());
    const bool zarvin_wins = z < g;
    const std::size_t best = zarvin_wins ? z : g;
    const bool stored = best == 0 || static_cast<double>(best) >= 0.98 * static_cast<double>(segment.size());
    const std::uint8_t type = stored ? zarvin::SEGMENT_STORED : zarvin_wins ? zarvin::SEGMENT_ZARVIN : zarvin::SEGMENT_GZIP;
    const auto payload = stored ? segment : zarvin_wins ? zarvin_out.first(z) : gzip_out.first(g);
    FUZZ_CHECK(p[18 + i] == type && package->segment_types[i] == type);
    census.count(segment_kind(type, payload));
    FUZZ_CHECK(load(p, 18 + n + 4 * i, 4) == payload.size() && package->segment_sizes[i] == payload.size());
    FUZZ_CHECK(cursor + payload.size() <= p.size());
    FUZZ_CHECK(zarvin::fuzz::same_bytes(std::span(p).subspan(cursor, payload.size()), payload));
    cursor += payload.size();
  }
  FUZZ_CHECK(cursor == p.size());

  const auto again = zarvin::compress_concurrent(input.span(), kSegment, false, options);
  FUZZ_CHECK(again != nullptr && again->data == p);

  GuardedBuffer exact(p.size());
  std::copy(p.begin(), p.end(), exact.data());
  const auto restored = zarvin::decompress_concurrent(exact.span(), options);
  FUZZ_CHECK(restored.has_value());
  FUZZ_CHECK(zarvin::fuzz::same_bytes(*restored, input.span()));
  const auto via_record = zarvin::decompress_concurrent(*package, options);
  FUZZ_CHECK(via_record.has_value() && *via_record == *restored);
}

}  // namespace

ZARVIN_FUZZ_SEEDS(write_seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in({data, size});
  const bool big = size > 0 && data[0] >= kBigOpcode;
  const Bytes input_bytes = zarvin::fuzz::shape_input(in, big ? kMaxBigInput : kMaxInput);
  GuardedBuffer input(input_bytes.size());
  if (!input_bytes.empty()) std::copy(input_bytes.begin(), input_bytes.end(), input.data());

  for (const auto& configuration : zarvin::kProgramSegmentOptions) check_configuration(input, configuration.options);
  return 0;
}
