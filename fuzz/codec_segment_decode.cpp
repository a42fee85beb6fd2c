// Fuzz target: the segment decoder on arbitrary recipe values, segment length and payload,
// every coder. A recipe parse_recipe refuses is refused by the decoder with the same code;
// otherwise the decoder writes nothing past the segment and either refuses with a reason or
// restores it, the same bytes on a second run with a decoder that has seen other segments.
// A linked payload (coder 3) is given previous_segment() as the segment before it.
// Input: transform u8, stride u8, coder u8, segment length u24 (at most 1 MiB), payload.
#include <cstdint>
#include <vector>

#include "engine/codec/segment_codec.h"
#include "fuzz/byte_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/seeds.h"

namespace {

using namespace zarvin::codec;
using zarvin::fuzz::ByteReader;
using zarvin::fuzz::ByteWriter;
using zarvin::fuzz::GuardedBuffer;

constexpr std::size_t kMaxLength = 1 << 20;

// The segment before every linked payload: 64 KiB of lines.
const std::vector<std::uint8_t>& previous_segment() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> b;
    for (int i = 0; b.size() < (1 << 16); ++i) {
      const std::string line = "line " + std::to_string(i * 7 % 113) + " of the segment before\n";
      b.insert(b.end(), line.begin(), line.end());
    }
    b.resize(1 << 16);
    return b;
  }();
  return bytes;
}

std::span<const std::uint8_t> previous_for(std::uint8_t coder) {
  return coder == static_cast<std::uint8_t>(Coder::kZstdLinked) ? std::span<const std::uint8_t>(previous_segment())
                                                                 : std::span<const std::uint8_t>();
}

void write_seeds(zarvin::fuzz::SeedWriter& seeds) {
  std::vector<std::uint8_t> series;
  for (std::uint32_t i = 0; series.size() < 20000; ++i) {
    const std::uint32_t v = 100000 + i * 3 + (i * 2654435761u >> 28);
    for (int k = 0; k < 4; ++k) series.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  }
  std::vector<std::uint8_t> text;
  for (int i = 0; text.size() < 9000; ++i) {
    const std::string line = "line " + std::to_string(i * 7 % 113) + " of the segment\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  int n = 0;
  for (const auto* data : {&series, &text}) {
    for (const int level : {-3, 1, 3, 12}) {
      for (const Coder coder : {Coder::kZstd, Coder::kDeflate, Coder::kStored, Coder::kZstdLinked}) {
        CodecOptions o = codec_options_for_level(level).value();
        o.coder = coder;
        if (coder == Coder::kDeflate) o.coder_level = level < 1 ? 1 : level;
        SegmentEncoder encoder(o);
        EncodedSegment e;
        if (!encoder.encode(*data, previous_for(static_cast<std::uint8_t>(coder)), e).ok()) continue;
        const auto seed = [&](std::size_t length) {
          return ByteWriter()
              .u8(static_cast<std::uint8_t>(e.recipe.transform))
              .u8(e.recipe.stride)
              .u8(static_cast<std::uint8_t>(e.recipe.coder))
              .le(length, 3)
              .bytes(e.payload)
              .get();
        };
        seeds.add("segment-" + std::to_string(n) + "-" + std::string(transform_name(e.recipe.transform)) + "-" +
                      coder_name(e.recipe.coder),
                  seed(data->size()));
        seeds.add("segment-" + std::to_string(n) + "-short", seed(data->size() - 1));
        ++n;
      }
    }
  }
  seeds.add("formula", ByteWriter().u8(6).u8(1).u8(0).le(100, 3).bytes(std::vector<std::uint8_t>{1, 0, 1, 100, 0, 0, 0}).get());
  seeds.add("unknown-transform", ByteWriter().u8(9).u8(1).u8(0).le(3, 3).u8(1).u8(2).u8(3).get());
  seeds.add("bad-stride", ByteWriter().u8(2).u8(3).u8(0).le(3, 3).u8(1).u8(2).u8(3).get());
}

}  // namespace

ZARVIN_FUZZ_SEEDS(write_seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in({data, size});
  const std::uint8_t transform = in.u8();
  const std::uint8_t stride = in.u8();
  const std::uint8_t coder = in.u8();
  const std::size_t length = in.le(3) % (kMaxLength + 1);
  const auto rest = in.rest();
  GuardedBuffer payload(rest.size());
  if (!rest.empty()) std::copy(rest.begin(), rest.end(), payload.data());

  const zarvin::Result<SegmentRecipe> recipe = parse_recipe(transform, stride, coder);
  const SegmentRecipe raw{static_cast<Transform>(transform), stride, static_cast<Coder>(coder)};
  SegmentDecoder decoder;
  GuardedBuffer out(length);
  const zarvin::Status st = decoder.decode(raw, payload.span(), out.span(), previous_for(coder));
  if (!recipe) {
    FUZZ_CHECK(st.code() == recipe.status().code());
    return 0;
  }
  if (!st.ok()) {
    FUZZ_CHECK(!st.detail().empty());
    return 0;
  }
  // A second decode after a different segment on the same decoder: same bytes.
  GuardedBuffer other(3);
  (void)decoder.decode({Transform::kNone, 1, Coder::kStored}, payload.first(std::min<std::size_t>(3, payload.size())),
                       other.span());
  GuardedBuffer again(length, 0x5A);
  FUZZ_CHECK(decoder.decode(*recipe, payload.span(), again.span(), previous_for(coder)).ok());
  FUZZ_CHECK(zarvin::fuzz::same_bytes(again.span(), out.span()));
  return 0;
}
