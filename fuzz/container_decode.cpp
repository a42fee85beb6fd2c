// Fuzz target: zarvin_decompress on arbitrary bytes (the input is the container).
// It must never read or write out of bounds nor allocate beyond its payload's worth;
// a buffer it returns has the header's length and checksum; and it agrees with the
// plain model of the container (same bytes, or both fail) whenever the header claims
// no more than kModelLimit bytes (the model itself grows with what it decodes).
#include <cstdint>
#include <vector>

#include "compress/container.h"
#include "fuzz/byte_reader.h"
#include "fuzz/container_model.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/reference.h"
#include "fuzz/seeds.h"
#include "fuzz/shaped_input.h"

namespace {

using zarvin::fuzz::ByteReader;
using zarvin::fuzz::ByteWriter;
using zarvin::fuzz::GuardedBuffer;
using zarvin::fuzz::Recipe;
namespace model = zarvin::fuzz::container_model;

constexpr std::uint64_t kModelLimit = 64u << 20;

std::vector<std::uint8_t> forge(std::uint32_t strategy, std::uint64_t original_size, std::uint64_t checksum,
                                const std::vector<std::uint8_t>& payload, std::uint32_t compressed_size) {
  ByteWriter w;
  w.u32(model::kMagic).u32(1).u64(original_size).u32(strategy).u32(1).u32(0).u32(compressed_size).u64(checksum);
  w.bytes(payload);
  return w.get();
}

void write_seeds(zarvin::fuzz::SeedWriter& seeds) {
  const std::vector<std::pair<const char*, Recipe>> inputs = {
      {"empty", Recipe()},
      {"one-byte", Recipe().run(1, 0x41)},
      {"ten-a", Recipe().run(10, 0x41)},
      {"zeros", Recipe().run(5000, 0)},
      {"staircase", Recipe().staircase(8192, 0, 64)},
      {"walk", Recipe().walk(6000, 3, 2, 100)},
      {"text-like", Recipe().cycle(3000, std::vector<std::uint8_t>{'a', 'b', 'c', ' ', 'd', 'e'}).noise(200, 1)},
      {"noise", Recipe().noise(2000, 77)},
      {"ramp", Recipe().ramp(3000, 0, 1)},
      {"fibonacci", Recipe().fibonacci(3000, 1, 1)},
      {"mixed", Recipe().run(300, 0xFF).walk(2000, 8, 4, 0).staircase(1000, 3, 10)},
  };
  for (const auto& [name, recipe] : inputs) {
    const auto bytes = recipe.bytes();
    ByteReader in(bytes);
    const auto data = zarvin::fuzz::shape_input(in, 1 << 20);
    for (const auto variant : {zarvin::Variant::kDefault, zarvin::Variant::kBaseline}) {
      const auto c = zarvin::zarvin_compress(data, variant == zarvin::Variant::kDefault ? 0 : 1, variant);
      if (c) seeds.add(std::string(name) + (variant == zarvin::Variant::kDefault ? "-default" : "-baseline"), *c);
    }
  }
  // Inputs near 1 MiB, where a decoder's allocations would show most.
  {
    const auto bytes = Recipe().noise(1 << 19, 5).noise(1 << 19, 6).bytes();
    ByteReader in(bytes);
    const auto noise = zarvin::fuzz::shape_input(in, 1 << 20);
    if (const auto c = zarvin::zarvin_compress(noise, 0, zarvin::Variant::kDefault)) seeds.add("stored-1mib", *c);
    std::vector<std::uint8_t> tokens_1mib;
    for (int i = 0; i < 340000; ++i) tokens_1mib.insert(tokens_1mib.end(), {0xFF, 0xFF, 0x00});
    seeds.add("tokens-1mib-claims-bound", forge(1, 1020000ull * 7225, 0, tokens_1mib, 1020000));
  }
  // The ten 0x41 bytes of the library's documented example.
  seeds.add("example-45", {0x5A, 0x52, 0x56, 0x4E, 0x01, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0, 0x01, 0,
                           0, 0, 0x03, 0, 0, 0, 0x05, 0, 0, 0, 0x2A, 0x50, 0xE4, 0xBE, 0x74, 0x0D, 0x0B, 0x00,
                           0xFF, 0xFF, 0x01, 0x42, 0xC9});
  // Forged headers: sizes that lie, unknown strategies, an empty payload.
  const std::vector<std::uint8_t> tokens = {0xFF, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0x00, 0xFF};
  seeds.add("forged-huge-original", forge(1, 1ull << 40, 0, tokens, 9));
  seeds.add("forged-near-bound", forge(2, 9 * 85 * 85, 0, tokens, 9));
  seeds.add("forged-past-end", forge(1, 765, 0, tokens, 10));
  seeds.add("forged-strategy-9", forge(9, 765, 0, tokens, 9));
  seeds.add("forged-zero-everything", forge(3, 0, 0, {}, 0));
  seeds.add("forged-zero-original", forge(1, 0, 0, {0xFF, 0x41, 0x00}, 3));
  seeds.add("short-39", std::vector<std::uint8_t>(39, 0));
}

}  // namespace

ZARVIN_FUZZ_SEEDS(write_seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so a read one past the container is caught.
  GuardedBuffer container(size);
  if (size != 0) std::copy(data, data + size, container.data());

  const auto got = zarvin::zarvin_decompress(container.span());
  if (got) {
    FUZZ_CHECK(size >= model::kHeader);
    const model::Header h = model::read_header(container.span());
    FUZZ_CHECK(got->size() == h.original_size);
    FUZZ_CHECK(zarvin::fuzz::reference::checksum(*got) == h.checksum);
  }
  if (size >= model::kHeader && model::read_header(container.span()).original_size > kModelLimit) return 0;
  const auto expected = model::decode(container.span());
  FUZZ_CHECK(got.has_value() == expected.has_value());
  if (got) FUZZ_CHECK(*got == *expected);
  return 0;
}
