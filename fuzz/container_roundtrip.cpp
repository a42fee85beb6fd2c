// Fuzz target: zarvin_compress then zarvin_decompress, in both variants and with any
// current_phase. The container must be exactly the one the plain model builds (the
// analysed strategy's chain with its scratch bounds and the variant's stored-copy rule,
// the header fields), deterministic, and decode back to the input byte for byte.
// Input: flags u8 (bit 0: baseline variant; bit 1: the rest is a shaping recipe, else
// the data itself; bits 2-7 all set: recipes up to 1.5 MiB, else 64 KiB), current_phase
// u32, then the recipe or data.
#include <cstdint>
#include <vector>

#include "compress/analysis.h"
#include "compress/container.h"
#include "compress/selection.h"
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

// Inputs are kept short for speed; flags with bits 2-7 all set allow 1.5 MiB, past the
// 1 MiB where the default variant samples.
constexpr std::size_t kMaxShaped = 1 << 16;
constexpr std::size_t kMaxBigShaped = 3 << 19;
constexpr std::uint8_t kBigFlags = 0xFC;

void write_seeds(zarvin::fuzz::SeedWriter& seeds) {
  const std::vector<std::pair<const char*, Recipe>> inputs = {
      {"empty", Recipe()},
      {"one-byte", Recipe().run(1, 0x41)},
      {"ten-a", Recipe().run(10, 0x41)},
      {"zeros", Recipe().run(8192, 0)},
      {"staircase", Recipe().staircase(8192, 0, 100)},
      {"walk", Recipe().walk(8000, 3, 2, 100)},
      {"noise", Recipe().noise(4000, 77)},
      {"ramp", Recipe().ramp(4000, 0, 1)},
      {"fibonacci", Recipe().fibonacci(4000, 1, 1)},
      {"quadratic", Recipe().quadratic(4000, 5)},
      {"alternating-ff", Recipe().cycle(4000, std::vector<std::uint8_t>{0xFF, 0x01})},
      {"big-staircase", Recipe().staircase(200000, 0, 1024).noise(50000, 4)},
      {"sampled", Recipe().staircase(524288, 0, 1024).walk(524288, 5, 3, 9).noise(65536, 2)},
      {"mixed", Recipe().run(300, 0xFF).walk(2000, 8, 4, 0).staircase(1000, 3, 10).noise(300, 9)},
  };
  for (const auto& [name, recipe] : inputs) {
    for (std::uint8_t variant = 0; variant < 2; ++variant)
      seeds.add(std::string(name) + (variant ? "-baseline" : "-default"),
                recipe.bytes(ByteWriter().u8(kBigFlags | variant | 2).u32(variant).get()));
  }
  seeds.add("raw-abc", ByteWriter().u8(0).u32(0).bytes(std::vector<std::uint8_t>{'a', 'b', 'c'}).get());
}

}  // namespace

ZARVIN_FUZZ_SEEDS(write_seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in({data, size});
  const std::uint8_t flags = in.u8();
  const std::uint32_t phase = in.u32();
  const bool baseline = (flags & 1) != 0;
  const zarvin::Variant variant = baseline ? zarvin::Variant::kBaseline : zarvin::Variant::kDefault;
  std::vector<std::uint8_t> input;
  if ((flags & 2) != 0) {
    input = zarvin::fuzz::shape_input(in, (flags & kBigFlags) == kBigFlags ? kMaxBigShaped : kMaxShaped);
  } else {
    const auto rest = in.rest();
    input.assign(rest.begin(), rest.end());
  }
  GuardedBuffer src(input.size());
  if (!input.empty()) std::copy(input.begin(), input.end(), src.data());

  const auto container = zarvin::zarvin_compress(src.span(), phase, variant);
  FUZZ_CHECK(container.has_value());
  FUZZ_CHECK(container->size() >= model::kHeader);
  const model::Header h = model::read_header(*container);

  // The expected container: analysed strategy, its chain, the variant's fallback.
  const zarvin::DataCharacteristics stats = zarvin::analyze_data(src.span(), phase, variant);
  std::uint32_t strategy = zarvin::select_strategy(stats, variant);
  FUZZ_CHECK(strategy <= 4);
  auto payload = model::chain(strategy, src.span());
  if (!payload || !model::keeps(payload->size(), src.size(), baseline)) {
    strategy = 0;
    payload = input;
  }
  FUZZ_CHECK(h.magic == model::kMagic && h.version == 1);
  FUZZ_CHECK(h.original_size == src.size());
  FUZZ_CHECK(h.strategy == strategy);
  FUZZ_CHECK(h.phase == stats.phase);
  if (phase <= 4) FUZZ_CHECK(h.phase <= 4);  // a caller's foreign phase code may stay as it is
  FUZZ_CHECK(h.passes == model::kPasses[strategy]);
  FUZZ_CHECK(h.compressed_size == payload->size());
  FUZZ_CHECK(container->size() == model::kHeader + payload->size());
  FUZZ_CHECK(h.checksum == zarvin::fuzz::reference::checksum(src.span()));
  FUZZ_CHECK(zarvin::fuzz::same_bytes(std::span(*container).subspan(model::kHeader), *payload));

  const auto again = zarvin::zarvin_compress(src.span(), phase, variant);
  FUZZ_CHECK(again.has_value() && *again == *container);

  GuardedBuffer exact(container->size());
  std::copy(container->begin(), container->end(), exact.data());
  const auto restored = zarvin::zarvin_decompress(exact.span());
  FUZZ_CHECK(restored.has_value());
  FUZZ_CHECK(zarvin::fuzz::same_bytes(*restored, src.span()));
  const auto modelled = model::decode(exact.span());
  FUZZ_CHECK(modelled.has_value() && *modelled == *restored);
  return 0;
}
