// Fuzz target: run-length encode then decode, both layouts. The coding must be the
// plain model's byte for byte, at most 2n + 1 bytes, deterministic, fail (nullopt) exactly
// when it does not fit a given capacity, and decode back to the input exactly; a decode
// into one byte less than the input must fail.
// Input: flags u8 (bit 0: stream layout; bit 1: the rest is a shaping recipe, else the
// data itself), capacity u16 for the bounded encode, then the data or recipe.
#include <cstdint>
#include <optional>
#include <vector>

#include "compress/rle_library.h"
#include "compress/rle_stream.h"
#include "fuzz/byte_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/reference.h"
#include "fuzz/seeds.h"
#include "fuzz/shaped_input.h"

namespace {

using zarvin::fuzz::ByteReader;
using zarvin::fuzz::ByteWriter;
using zarvin::fuzz::GuardedBuffer;
using zarvin::fuzz::Recipe;

constexpr std::size_t kMaxShaped = 1 << 16;

std::optional<std::size_t> encode(bool stream, std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) {
  return stream ? zarvin::stream_rle::rle_encode(src, dst) : zarvin::library_rle::rle_encode(src, dst);
}
std::optional<std::size_t> decode(bool stream, std::span<const std::uint8_t> src, std::span<std::uint8_t> dst) {
  return stream ? zarvin::stream_rle::rle_decode(src, dst) : zarvin::library_rle::rle_decode(src, dst);
}

void write_seeds(zarvin::fuzz::SeedWriter& seeds) {
  const std::vector<std::vector<std::uint8_t>> raw = {
      {}, {0x41}, {0x41, 0x41}, {0x41, 0x41, 0x41}, {0xFF}, {0xFF, 0xFF}, {0x41, 0xFF, 0x42, 0x43},
      {0xFF, 0x00, 0xFF, 0x00, 0xFF}, {0x10, 0x12, 0x11},
  };
  int n = 0;
  for (const auto& r : raw) {
    for (std::uint8_t layout = 0; layout < 2; ++layout)
      seeds.add("raw-" + std::to_string(n) + "-" + std::to_string(layout), ByteWriter().u8(layout).u16(3).bytes(r).get());
    ++n;
  }
  const std::vector<std::uint8_t> cycle = {0xFF, 0x00};
  const std::vector<std::pair<const char*, Recipe>> shaped = {
      {"run-300", Recipe().run(300, 0x00)},
      {"run-256", Recipe().run(256, 0x41)},
      {"run-ff-600", Recipe().run(600, 0xFF)},
      {"staircase", Recipe().staircase(8192, 0, 1024)},
      {"alternating-ff", Recipe().cycle(999, cycle)},
      {"noise", Recipe().noise(4096, 7)},
      {"walk", Recipe().walk(4096, 9, 2, 128)},
      {"mixed", Recipe().run(40, 3).noise(100, 5).run(255, 0xFF).ramp(500, 0, 0).staircase(3000, 250, 3)},
  };
  for (const auto& [name, recipe] : shaped) {
    for (std::uint8_t layout = 0; layout < 2; ++layout)
      seeds.add(std::string(name) + "-" + std::to_string(layout), recipe.bytes({static_cast<std::uint8_t>(layout | 2), 100, 0}));
  }
}

}  // namespace

ZARVIN_FUZZ_SEEDS(write_seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in({data, size});
  const std::uint8_t flags = in.u8();
  const std::uint16_t given = in.u16();
  const bool stream = (flags & 1) != 0;
  std::vector<std::uint8_t> input;
  if ((flags & 2) != 0) {
    input = zarvin::fuzz::shape_input(in, kMaxShaped);
  } else {
    const auto rest = in.rest();
    input.assign(rest.begin(), rest.end());
  }
  const GuardedBuffer src = [&] {
    GuardedBuffer b(input.size());
    if (!input.empty()) std::copy(input.begin(), input.end(), b.data());
    return b;
  }();
  const std::vector<std::uint8_t> model = zarvin::fuzz::reference::rle_encode(src.span(), stream);
  FUZZ_CHECK(src.size() == 0 ? model.empty() : model.size() <= 2 * src.size() + 1);

  // Worst-case room: must fit, and equal the model.
  GuardedBuffer coded(2 * src.size() + 1);
  const auto n = encode(stream, src.span(), coded.span());
  FUZZ_CHECK(n.has_value());
  FUZZ_CHECK(zarvin::fuzz::same_bytes(coded.first(*n), model));
  GuardedBuffer again(2 * src.size() + 1);
  const auto n2 = encode(stream, src.span(), again.span());
  FUZZ_CHECK(n2 == n && zarvin::fuzz::same_bytes(again.first(*n2), coded.first(*n)));

  // A given capacity: fits exactly when the model does.
  GuardedBuffer bounded(given);
  const auto b = encode(stream, src.span(), bounded.span());
  if (model.size() <= bounded.size()) {
    FUZZ_CHECK(b.has_value() && *b == model.size());
    FUZZ_CHECK(zarvin::fuzz::same_bytes(bounded.first(*b), model));
  } else {
    FUZZ_CHECK(!b.has_value());
  }

  // Back to the input, exactly; one byte less room must fail.
  GuardedBuffer restored(src.size());
  const auto m = decode(stream, coded.first(*n), restored.span());
  FUZZ_CHECK(m.has_value() && *m == src.size());
  FUZZ_CHECK(zarvin::fuzz::same_bytes(restored.span(), src.span()));
  if (src.size() > 0) {
    GuardedBuffer short_room(src.size() - 1);
    FUZZ_CHECK(!decode(stream, coded.first(*n), short_room.span()).has_value());
  }
  return 0;
}
