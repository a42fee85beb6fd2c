// Fuzz target: decompress_pattern on arbitrary record bytes with an arbitrary capacity.
// It must write exactly what the plain model of the records expands into that capacity
// (refusing, with 0 and nothing written, an unknown type, a short record and a modular
// period of 0 or above 16), never past the capacity and never past the record.
// Input: capacity u32 (taken modulo 64 KiB + 1), then the record.
#include <cstdint>
#include <vector>

#include "fuzz/byte_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/pattern_model.h"
#include "fuzz/seeds.h"
#include "kolmogorov/pattern_record.h"

namespace {

using zarvin::fuzz::ByteReader;
using zarvin::fuzz::ByteWriter;
using zarvin::fuzz::GuardedBuffer;
namespace model = zarvin::fuzz::pattern_model;

constexpr std::uint32_t kMaxCapacity = 1u << 16;
constexpr std::uint8_t kUntouched = 0xA5;

void write_seeds(zarvin::fuzz::SeedWriter& seeds) {
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> records = {
      {"linear", {0x01, 0x00, 0x07, 0x10, 0x27, 0x00, 0x00}},
      {"linear-524288", {0x01, 0x00, 0x07, 0x00, 0x00, 0x08, 0x00}},
      {"recursive", {0x03, 0x01, 0x01, 0x10, 0x27, 0x00, 0x00}},
      {"modular-8", {0x04, 0x08, 0x01, 0x02, 0x03, 0x05, 0x08, 0x0D, 0x15, 0x22, 0x10, 0x27, 0x00, 0x00}},
      {"modular-2", {0x04, 0x02, 0x41, 0x41, 0x53, 0x00, 0x00, 0x00}},
      {"modular-16", {0x04, 0x10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0x00, 0x01, 0x00, 0x00}},
      {"modular-period-0", {0x04, 0x00, 0x10, 0x00, 0x00, 0x00}},
      {"modular-period-17", {0x04, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0}},
      {"modular-short", {0x04, 0x08, 0x01, 0x02}},
      {"linear-short", {0x01, 0x00, 0x07, 0x10}},
      {"type-0", {0x00, 0x00, 0x07, 0x10, 0x27, 0x00, 0x00}},
      {"type-2", {0x02, 0x00, 0x07, 0x10, 0x27, 0x00, 0x00}},
      {"type-5", {0x05, 0x00, 0x07, 0x10, 0x27, 0x00, 0x00}},
      {"linear-huge-length", {0x01, 0x05, 0x03, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"empty", {}},
  };
  for (const auto& [name, record] : records) {
    seeds.add(std::string(name) + "-fits", ByteWriter().u32(10000).bytes(record).get());
    seeds.add(std::string(name) + "-short-capacity", ByteWriter().u32(100).bytes(record).get());
  }
}

}  // namespace

ZARVIN_FUZZ_SEEDS(write_seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in({data, size});
  const std::size_t capacity = in.u32() % (kMaxCapacity + 1);
  const auto rest = in.rest();
  GuardedBuffer record(rest.size());
  if (!rest.empty()) std::copy(rest.begin(), rest.end(), record.data());

  GuardedBuffer out(capacity, kUntouched);
  const std::size_t got = zarvin::decompress_pattern(record.span(), out.span());
  const model::Bytes expected = model::expand(record.span(), capacity);
  FUZZ_CHECK(got == expected.size());
  FUZZ_CHECK(zarvin::fuzz::same_bytes(out.first(got), expected));
  for (std::size_t i = got; i < capacity; ++i) FUZZ_CHECK(out.span()[i] == kUntouched);

  // pattern_reproduces agrees with the expansion.
  if (got == capacity) {
    const auto length = model::record_length(record.span());
    FUZZ_CHECK(zarvin::pattern_reproduces(record.span(), out.span()) == (length && *length == capacity));
  }
  return 0;
}
