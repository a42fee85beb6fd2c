// Fuzz target: zarvin_decompress_segment on arbitrary payload bytes with an arbitrary
// expected size, with the segment options of every orchestrator program. It must never write past
// the expected size nor read past the payload, and give the same result and bytes twice.
// Input: expected size u32 (taken modulo 1 MiB + 1), then the payload.
#include <cstdint>
#include <vector>

#include "compress/deflate_wrappers.h"
#include "fuzz/byte_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/reference.h"
#include "fuzz/seeds.h"
#include "fuzz/shaped_input.h"
#include "orchestrator/segment_codec.h"
#include "orchestrator/segment_options.h"
#include "orchestrator/segment_outcome.h"

namespace {

using zarvin::fuzz::ByteReader;
using zarvin::fuzz::ByteWriter;
using zarvin::fuzz::GuardedBuffer;

// Upper bound for the expected size. It is itself reachable, so the seeds that ask for exactly 1
// << 20 keep that size.
constexpr std::uint32_t kMaxExpected = 1u << 20;

// Compresses into a generously sized buffer, then trims it to the length returned. The os argument
// carries the outcome mark; callers pass -1 for a member without one.
std::vector<std::uint8_t> member(const std::vector<std::uint8_t>& data, int os) {
  std::vector<std::uint8_t> out(2 * data.size() + 64);
  out.resize(zarvin::gzip_compress_internal(data, out, os));
  return out;
}

void write_seeds(zarvin::fuzz::SeedWriter& seeds) {
  std::vector<std::uint8_t> segment;
  // Outside multiples of 7, neighbouring bytes are mostly equal, which gives the run-length coder
  // runs of three or more. The cast wraps: i = 161 gives 16 + 0xF0 = 256, stored as 0.
  for (int i = 0; i < 3000; ++i) segment.push_back(static_cast<std::uint8_t>(i / 10 + (i % 7 == 0 ? 0xF0 : 0)));
  const auto delta = zarvin::fuzz::reference::delta_encode(segment);
  const auto rle = zarvin::fuzz::reference::rle_encode(segment, true);
  const auto delta_rle = zarvin::fuzz::reference::rle_encode(delta, true);
  // 3000 is 0x0BB8, so the literal records below end in B8 0B 00 00, this length in little-endian
  // order. Changing the loop count means changing those bytes too; six-bytes is linear-record
  // without its last byte.
  const std::uint32_t n = static_cast<std::uint32_t>(segment.size());
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> payloads = {
      {"plain", member(segment, -1)},
      {"delta", member(delta, zarvin::kMarkDelta)},
      {"rle", member(rle, zarvin::kMarkRle)},
      {"delta-rle", member(delta_rle, zarvin::kMarkDeltaRle)},
      {"unmarked-rle", member(delta_rle, -1)},
      {"raw-bytes", std::vector<std::uint8_t>(segment.begin(), segment.begin() + 10)},
      {"linear-record", {0x01, 0x00, 0x07, 0xB8, 0x0B, 0x00, 0x00}},
      {"recursive-record", {0x03, 0x01, 0x01, 0xB8, 0x0B, 0x00, 0x00}},
      {"modular-record", {0x04, 0x02, 0x41, 0x42, 0xB8, 0x0B, 0x00, 0x00}},
      {"type-2-record", {0x02, 0x00, 0x07, 0xB8, 0x0B, 0x00, 0x00}},
      {"six-bytes", {0x01, 0x00, 0x07, 0xB8, 0x0B, 0x00}},
  };
  std::vector<std::uint8_t> big;
  zarvin::fuzz::PieceRandom rng(1);
  // Steps of 0 to 4 keep every delta in that range even where the byte wraps, and the fixed
  // generator seed makes the walk repeatable.
  for (int i = 0, x = 0; i < (1 << 20); ++i, x += rng.next() % 5) big.push_back(static_cast<std::uint8_t>(x));
  seeds.add("walk-1mib-delta", ByteWriter().u32(1 << 20).bytes(member(zarvin::fuzz::reference::delta_encode(big), zarvin::kMarkDelta)).get());
  seeds.add("raw-900k", ByteWriter().u32(1 << 20).bytes(std::span(big).first(900000)).get());
  for (const auto& [name, payload] : payloads) {
    seeds.add(std::string(name), ByteWriter().u32(n).bytes(payload).get());
    // One byte less than the 3000 that the members and records were built for, so the payload and
    // the requested size disagree.
    seeds.add(std::string(name) + "-shorter", ByteWriter().u32(n - 1).bytes(payload).get());
  }
}

}  // namespace

ZARVIN_FUZZ_SEEDS(write_seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in({data, size});
  // The + 1 keeps the maximum itself: 1048576 % 1048577 stays 1048576, while 1048577 becomes 0.
  const std::size_t expected = in.u32() % (kMaxExpected + 1);
  const auto rest = in.rest();
  // Sized exactly to the payload, so a read past its end also leaves the buffer.
  GuardedBuffer payload(rest.size());
  if (!rest.empty()) std::copy(rest.begin(), rest.end(), payload.data());

  for (const auto& configuration : zarvin::kProgramSegmentOptions) {
    const zarvin::SegmentCodecOptions& options = configuration.options;
    GuardedBuffer out(expected);
    const std::size_t got = zarvin::zarvin_decompress_segment(payload.span(), out.span(), options);
    // Must come before the first(got) calls, which need got to lie within the buffer.
    FUZZ_CHECK(got <= expected);
    GuardedBuffer again(expected);
    FUZZ_CHECK(zarvin::zarvin_decompress_segment(payload.span(), again.span(), options) == got);
    // Only the first got bytes are compared; what lies after them in the output is left
    // unspecified.
    FUZZ_CHECK(zarvin::fuzz::same_bytes(again.first(got), out.first(got)));
  }
  return 0;
}
