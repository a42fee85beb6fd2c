// Fuzz target: the 256-bit pattern analysis and each record builder, then the expansion.
// The verdict must be the plain model's (type, structure flag, entropy, estimate); the
// chosen builder's record must be the model's byte for byte and deterministic; its
// expansion must be the model's, equal the input exactly when the formula holds over the
// whole input, and pattern_reproduces must say so.
// Input: builder u8 (0 linear, 1 recursive, 2 modular, 3 the one the verdict names),
// capacity u32 for a second, bounded expansion, then a shaping recipe.
#include <cstdint>
#include <vector>

#include "fuzz/byte_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/pattern_model.h"
#include "fuzz/seeds.h"
#include "fuzz/shaped_input.h"
#include "kolmogorov/analysis_gmp.h"
#include "kolmogorov/pattern_record.h"

namespace {

using zarvin::fuzz::ByteReader;
using zarvin::fuzz::ByteWriter;
using zarvin::fuzz::GuardedBuffer;
using zarvin::fuzz::Recipe;
namespace model = zarvin::fuzz::pattern_model;

constexpr std::size_t kMaxShaped = 1 << 17;

void write_seeds(zarvin::fuzz::SeedWriter& seeds) {
  const std::vector<std::uint8_t> cycle8 = {1, 2, 3, 5, 8, 13, 21, 34};
  // Several lengths sit on a threshold. At period 2, run-82 has 80 matches and gets no modular
  // record, while run-83 has 81 and gets one; nine is one byte short of what the detectors accept.
  const std::vector<std::pair<const char*, Recipe>> inputs = {
      {"ramp-7", Recipe().ramp(10000, 0, 7)},
      {"ramp-351", Recipe().ramp(351, 0, 7)},
      {"fibonacci", Recipe().fibonacci(10000, 1, 1)},
      {"fibonacci-raised", Recipe().fibonacci(10000, 1, 1).perturb(20, 2)},
      {"cycle-8", Recipe().cycle(10000, cycle8)},
      {"run-30", Recipe().run(30, 9)},
      {"run-82", Recipe().run(82, 9)},
      {"run-83", Recipe().run(83, 9)},
      {"nine", Recipe().run(9, 5)},
      {"quadratic-20", Recipe().quadratic(20, 0)},
      {"staircase", Recipe().staircase(4096, 0, 1024)},
      {"ramp-then-noise", Recipe().ramp(200, 3, 7).noise(800, 1)},
      {"walk", Recipe().walk(3000, 1, 2, 0)},
      {"noise", Recipe().noise(3000, 5)},
  };
  for (const auto& [name, recipe] : inputs) {
    // The builder byte and the capacity are written in the order the target reads them. A capacity
    // of 50 cuts the long inputs short but leaves room for all of run-30, nine and quadratic-20.
    for (std::uint8_t builder = 0; builder < 4; ++builder)
      seeds.add(std::string(name) + "-" + std::to_string(builder), recipe.bytes(ByteWriter().u8(builder).u32(50).get()));
  }
}

}  // namespace

ZARVIN_FUZZ_SEEDS(write_seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in({data, size});
  const std::uint8_t builder = in.u8() & 3;
  // The + 1 makes both 0 and kMaxShaped itself possible capacities.
  const std::size_t capacity = in.u32() % (kMaxShaped + 1);
  const std::vector<std::uint8_t> input = zarvin::fuzz::shape_input(in, kMaxShaped);
  GuardedBuffer src(input.size());
  if (!input.empty()) std::copy(input.begin(), input.end(), src.data());

  const zarvin::KolmogorovResult verdict = zarvin::analyze_kolmogorov_complexity_gmp(src.span());
  // The model is told whether this build has the polynomial step, since the expected type depends
  // on it.
  const model::Verdict expected = model::analyze(src.span(), zarvin::pattern_stage_has_polynomial_step());
  FUZZ_CHECK(verdict.pattern_type == expected.pattern_type);
  FUZZ_CHECK(verdict.has_structure == expected.has_structure);
  // Exact float equality works because the model takes its entropy from calculate_entropy_gmp too;
  // the entropy formula itself is not modelled separately.
  FUZZ_CHECK(verdict.shannon_entropy == expected.entropy);
  FUZZ_CHECK(verdict.kolmogorov_estimate == expected.estimate);

  int kind = builder;
  // Polynomial and unstructured verdicts have no builder of their own and fall to the linear one.
  if (builder == 3) kind = verdict.pattern_type == zarvin::PATTERN_RECURSIVE ? 1 : verdict.pattern_type == zarvin::PATTERN_MODULAR ? 2 : 0;
  GuardedBuffer record(zarvin::kMaxPatternRecordSize);
  auto build = [&](std::span<std::uint8_t> out) {
    switch (kind) {
      case 0: return zarvin::compress_linear_pattern(src.span(), out);
      case 1: return zarvin::compress_recursive_pattern(src.span(), out);
      default: return zarvin::compress_modular_pattern(src.span(), out);
    }
  };
  const std::size_t n = build(record.span());
  const model::Bytes want = kind == 0   ? model::linear_record(src.span())
                            : kind == 1 ? model::recursive_record(src.span())
                                        : model::modular_record(src.span());
  FUZZ_CHECK(n == want.size());
  FUZZ_CHECK(zarvin::fuzz::same_bytes(record.first(n), want));
  GuardedBuffer again(zarvin::kMaxPatternRecordSize);
  // The size is compared first, so first(n) is taken only when the second run produced n bytes as
  // well.
  FUZZ_CHECK(build(again.span()) == n && zarvin::fuzz::same_bytes(again.first(n), record.first(n)));
  // An empty record is a valid answer, for empty input or when no period matches well enough, and
  // leaves nothing to expand.
  if (n == 0) return 0;

  GuardedBuffer expanded(src.size());
  const std::size_t m = zarvin::decompress_pattern(record.first(n), expanded.span());
  const model::Bytes modelled = model::expand(record.first(n), src.size());
  FUZZ_CHECK(m == src.size() && zarvin::fuzz::same_bytes(expanded.span(), modelled));
  // The builders read only a prefix, so a record may fail to restore its input: ramp-then-noise
  // gets a linear record from its first two bytes. Both outcomes are legal, but pattern_reproduces
  // must report the right one.
  const bool holds = zarvin::fuzz::same_bytes(modelled, src.span());
  FUZZ_CHECK(zarvin::pattern_reproduces(record.first(n), src.span()) == holds);
  // The linear detector sees up to 100 bytes, so within that length its verdict covers the whole
  // input. The recursive one tolerates errors of 2 and the modular one some mismatches, so neither
  // promises this.
  if (kind == 0 && verdict.pattern_type == zarvin::PATTERN_LINEAR && src.size() <= 100) FUZZ_CHECK(holds);

  GuardedBuffer bounded(capacity);
  // A smaller capacity may only shorten the output, never change it: 50 bytes of room for a
  // 10000-byte input must yield the first 50 bytes of the full expansion.
  const std::size_t b = zarvin::decompress_pattern(record.first(n), bounded.span());
  FUZZ_CHECK(b == std::min(capacity, src.size()));
  FUZZ_CHECK(zarvin::fuzz::same_bytes(bounded.first(b), std::span(modelled).first(b)));
  return 0;
}
