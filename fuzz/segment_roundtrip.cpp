// Fuzz target: zarvin_compress_segment then zarvin_decompress_segment, with the segment
// options of every orchestrator program (single and 256-bit entropy, the pattern stage) on
// each input. The input is shaped so that every outcome is reached: raw copy, delta + RLE,
// RLE, delta, plain, deflate that does not fit, and with the pattern stage the pattern
// records, declines and the "did not shrink" copy.
// The payload must be exactly the plain model's (outcome chosen by the thresholds, its
// mark, its bytes), deterministic, and every payload the driver could keep (result neither
// 0 nor the segment length) must decode back to the segment byte for byte; a payload
// decoded with a wrong expected size must not come back as a full segment.
// Input: flags u8 (bits 0-1: capacity 2n (the driver's) / n / given / 22; bits 2-7 all
// set: segments up to 512 KiB, else 16 KiB), capacity u32, then a shaping recipe.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz/byte_reader.h"
#include "fuzz/census.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/seeds.h"
#include "fuzz/segment_model.h"
#include "fuzz/shaped_input.h"
#include "orchestrator/segment_codec.h"
#include "orchestrator/segment_options.h"

namespace {

using zarvin::fuzz::ByteReader;
using zarvin::fuzz::ByteWriter;
using zarvin::fuzz::GuardedBuffer;
using zarvin::fuzz::Recipe;
namespace model = zarvin::fuzz::segment_model;

// Segments are kept short for speed; flags with bits 2-7 all set allow the driver's
// full 512 KiB segment.
constexpr std::size_t kMaxSegment = 1 << 14;
constexpr std::size_t kMaxBigSegment = 1 << 19;
constexpr std::uint8_t kBigFlags = 0xFC;

zarvin::fuzz::Census<std::size(model::kKindNames)> census(model::kKindNames);

void write_seeds(zarvin::fuzz::SeedWriter& seeds) {
  const std::vector<std::uint8_t> cycle8 = {1, 2, 3, 5, 8, 13, 21, 34};
  const std::vector<std::uint8_t> cycle_ff = {0xFF, 0x00, 0x80};
  const std::vector<std::pair<const char*, Recipe>> inputs = {
      {"empty", Recipe()},
      {"one-byte", Recipe().run(1, 7)},
      {"two-bytes", Recipe().literal(std::vector<std::uint8_t>{1, 2})},
      {"zeros", Recipe().run(65536, 0)},
      {"staircase-8", Recipe().staircase(131072, 0, 512)},  // entropy 8.0, opens with a run
      {"staircase-low", Recipe().staircase(20000, 0, 100)},
      {"noise", Recipe().noise(65536, 3)},
      {"walk", Recipe().walk(30000, 4, 2, 0)},
      {"walk-wide", Recipe().walk(30000, 4, 9, 0)},
      {"ramp-7", Recipe().ramp(65536, 0, 7)},
      {"ramp-351", Recipe().ramp(351, 0, 7)},
      {"ramp-350", Recipe().ramp(350, 0, 7)},
      {"ramp-broken", Recipe().ramp(65536, 0, 7).perturb(5000, 1)},
      {"fibonacci", Recipe().fibonacci(65536, 1, 1)},
      {"cycle-8", Recipe().cycle(30000, cycle8)},
      {"cycle-ff", Recipe().cycle(30000, cycle_ff)},
      {"quadratic", Recipe().quadratic(65536, 0)},
      {"runs-and-noise", Recipe().run(500, 4).noise(500, 1).run(500, 0xFF).noise(500, 2)},
      {"ramp-then-noise", Recipe().ramp(2000, 0, 7).noise(60000, 8)},
  };
  for (const auto& [name, recipe] : inputs) {
    seeds.add(std::string(name), recipe.bytes(ByteWriter().u8(0).u32(0).get()));
    seeds.add(std::string(name) + "-given", recipe.bytes(ByteWriter().u8(2).u32(40).get()));
  }
  seeds.add("staircase-512k", Recipe().staircase(524288, 0, 1024).bytes(ByteWriter().u8(kBigFlags).u32(0).get()));
  seeds.add("ramp-512k", Recipe().ramp(524288, 0, 7).bytes(ByteWriter().u8(kBigFlags).u32(0).get()));
  seeds.add("walk-512k", Recipe().walk(524288, 1, 3, 0).bytes(ByteWriter().u8(kBigFlags).u32(0).get()));
}

// One configuration's checks on one segment.
void check_configuration(const GuardedBuffer& segment, std::size_t capacity,
                         const zarvin::SegmentCodecOptions& options) {
  const std::size_t n = segment.size();
  GuardedBuffer out(capacity);
  const std::size_t result = zarvin::zarvin_compress_segment(segment.span(), out.span(), options);
  FUZZ_CHECK(result <= capacity);
  const model::Expected expected = model::encode(segment.span(), capacity, options);
  FUZZ_CHECK(result == expected.result);
  census.count(static_cast<std::size_t>(expected.kind));
  if (expected.payload) FUZZ_CHECK(zarvin::fuzz::same_bytes(out.first(result), *expected.payload));

  GuardedBuffer again(capacity);
  FUZZ_CHECK(zarvin::zarvin_compress_segment(segment.span(), again.span(), options) == result);
  FUZZ_CHECK(zarvin::fuzz::same_bytes(again.first(result), out.first(result)));

  if (result == 0 || result == n) return;  // never kept as a Zarvin payload
  GuardedBuffer restored(n);
  FUZZ_CHECK(zarvin::zarvin_decompress_segment(out.first(result), restored.span(), options) == n);
  FUZZ_CHECK(zarvin::fuzz::same_bytes(restored.span(), segment.span()));
  // Told the wrong length, the payload must not pass for a whole segment of that length
  // (what a package whose size fields lie relies on). Not asked of the plain outcome: its
  // member is the gzip worker's, which wins the tie, so no package carries it as a Zarvin
  // payload, and an unmarked member shorter than expected is read by the legacy rule.
  if (expected.kind == model::Kind::kPlain) return;
  GuardedBuffer longer(n + 1);
  if (zarvin::zarvin_decompress_segment(out.first(result), longer.span(), options) == n + 1) {
    std::fprintf(stderr, "outcome %s, %zu-byte segment: its payload also passed for %zu bytes\n",
                 model::kKindNames[static_cast<std::size_t>(expected.kind)], n, n + 1);
    FUZZ_CHECK(!"a payload decodes to a whole segment of a wrong length");
  }
}

}  // namespace

ZARVIN_FUZZ_SEEDS(write_seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in({data, size});
  const std::uint8_t flags = in.u8();
  const std::uint32_t given = in.u32();
  const bool big = (flags & kBigFlags) == kBigFlags;
  const std::vector<std::uint8_t> input = zarvin::fuzz::shape_input(in, big ? kMaxBigSegment : kMaxSegment);
  const std::size_t n = input.size();
  GuardedBuffer segment(n);
  if (n != 0) std::copy(input.begin(), input.end(), segment.data());
  std::size_t capacity = 2 * n;
  switch (flags & 3) {
    case 1: capacity = n; break;
    case 2: capacity = given % (2 * n + 64); break;
    case 3: capacity = 22; break;
  }

  for (const auto& configuration : zarvin::kProgramSegmentOptions) {
    check_configuration(segment, capacity, configuration.options);
  }
  return 0;
}
