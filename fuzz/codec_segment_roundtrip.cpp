// Fuzz target: the segment encoder at any level and coder, then the decoder. The payload is
// never longer than the segment, the same on a second encoder, its recipe one parse_recipe
// accepts, and it decodes back to the segment exactly; decoded for a segment one byte longer
// it is refused.
// With coder 3 (zstd, linked) the data's first half is the segment before and the second the
// segment, decoded against the first half.
// Input: level selector u8 (the level table's levels in order), coder u8 (0 zstd, 1 deflate,
// 2 stored, 3 zstd linked, mod 4), flags u8 (bit 0: shaping recipe, else the bytes), then the data.
#include <cstdint>
#include <vector>

#include "engine/codec/segment_codec.h"
#include "fuzz/byte_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/seeds.h"
#include "fuzz/shaped_input.h"

namespace {

using namespace zarvin::codec;
using zarvin::fuzz::ByteReader;
using zarvin::fuzz::GuardedBuffer;
using zarvin::fuzz::Recipe;

constexpr std::size_t kMaxShaped = 1 << 18;

int level_of(std::uint8_t selector) {
  constexpr int kLevels = kMaxLevel - kMinFastLevel;  // without 0
  const int k = selector % kLevels;
  const int level = kMinFastLevel + k;
  return level >= 0 ? level + 1 : level;
}

void write_seeds(zarvin::fuzz::SeedWriter& seeds) {
  const std::vector<std::uint8_t> cycle = {9, 8, 7, 6, 5};
  const std::vector<std::pair<const char*, Recipe>> shaped = {
      {"empty", Recipe()},
      {"one-byte", Recipe().run(1, 7)},
      {"ramp", Recipe().ramp(65536, 3, 7)},
      {"ramp-broken", Recipe().ramp(65536, 3, 7).perturb(60000, 1)},
      {"cycle", Recipe().cycle(4000, cycle)},
      {"walk", Recipe().walk(100000, 4, 3, 100)},
      {"noise", Recipe().noise(5000, 9)},
      {"runs", Recipe().run(3000, 0).noise(100, 2).run(1000, 0xFF)},
      {"staircase", Recipe().staircase(50000, 0, 300)},
      {"quadratic", Recipe().quadratic(30000, 5)},
  };
  for (const auto& [name, recipe] : shaped) {
    for (std::uint8_t coder = 0; coder < 4; ++coder) {
      // Levels -7, 1, 3 and 9 of the table.
      for (const std::uint8_t level : {0, 7, 9, 15}) {
        seeds.add(std::string(name) + "-" + std::to_string(coder) + "-" + std::to_string(level),
                  recipe.bytes({level, coder, 1}));
      }
    }
  }
}

}  // namespace

ZARVIN_FUZZ_SEEDS(write_seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in({data, size});
  const int level = level_of(in.u8());
  const std::uint8_t coder = in.u8() % 4;
  const std::uint8_t flags = in.u8();
  std::vector<std::uint8_t> input;
  if ((flags & 1) != 0) {
    input = zarvin::fuzz::shape_input(in, kMaxShaped);
  } else {
    const auto rest = in.rest();
    input.assign(rest.begin(), rest.end());
  }
  const std::size_t split = coder == 3 ? input.size() / 2 : 0;
  GuardedBuffer previous(split);
  if (split != 0) std::copy(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(split), previous.data());
  GuardedBuffer segment(input.size() - split);
  if (segment.size() != 0) std::copy(input.begin() + static_cast<std::ptrdiff_t>(split), input.end(), segment.data());

  CodecOptions options = codec_options_for_level(level).value();
  constexpr Coder kCoders[] = {Coder::kZstd, Coder::kDeflate, Coder::kStored, Coder::kZstdLinked};
  options.coder = kCoders[coder];
  if (options.coder == Coder::kDeflate) options.coder_level = level < 1 ? 1 : (level > 12 ? 12 : level);
  EncodedSegment e;
  FUZZ_CHECK(SegmentEncoder(options).encode(segment.span(), previous.span(), e).ok());
  FUZZ_CHECK(e.payload.size() <= segment.size());
  EncodedSegment again;
  FUZZ_CHECK(SegmentEncoder(options).encode(segment.span(), previous.span(), again).ok());
  FUZZ_CHECK(again.recipe == e.recipe && again.payload == e.payload);
  FUZZ_CHECK(parse_recipe(static_cast<std::uint8_t>(e.recipe.transform), e.recipe.stride,
                          static_cast<std::uint8_t>(e.recipe.coder))
                 .ok());

  GuardedBuffer payload(e.payload.size());
  if (!e.payload.empty()) std::copy(e.payload.begin(), e.payload.end(), payload.data());
  SegmentDecoder decoder;
  GuardedBuffer restored(segment.size());
  FUZZ_CHECK(decoder.decode(e.recipe, payload.span(), restored.span(), previous.span()).ok());
  FUZZ_CHECK(zarvin::fuzz::same_bytes(restored.span(), segment.span()));
  GuardedBuffer longer(segment.size() + 1);
  FUZZ_CHECK(!decoder.decode(e.recipe, payload.span(), longer.span(), previous.span()).ok());
  return 0;
}
