// Fuzz target: both run-length decoders on arbitrary bytes with a bounded destination.
// Input: flags u8 (bit 0: stream layout; bits 1-2: how the capacity is chosen),
// capacity u16, then the encoded bytes. The result must equal the plain model of the
// format when it fits, and be nullopt when it does not; nothing past the capacity is written.
#include <cstdint>
#include <optional>

#include "compress/rle_library.h"
#include "compress/rle_stream.h"
#include "fuzz/byte_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/reference.h"
#include "fuzz/seeds.h"

namespace {

using zarvin::fuzz::ByteReader;
using zarvin::fuzz::ByteWriter;
using zarvin::fuzz::GuardedBuffer;

enum class Capacity : std::uint8_t { kExact, kOneShort, kGiven, kSpare };

std::size_t choose_capacity(Capacity mode, std::size_t needed, std::uint16_t given) {
  switch (mode) {
    case Capacity::kExact: return needed;
    case Capacity::kOneShort: return needed == 0 ? 0 : needed - 1;
    case Capacity::kGiven: return given;
    case Capacity::kSpare: return needed + given % 16;
  }
  return needed;
}

void write_seeds(zarvin::fuzz::SeedWriter& seeds) {
  const std::vector<std::vector<std::uint8_t>> streams = {
      {},
      {0x41, 0x41, 0x41},
      {0xFF, 0x41, 0x03},
      {0xFF, 0x03, 0x41},
      {0xFF, 0x05},
      {0xFF},
      {0xFF, 0x41, 0x00},
      {0xFF, 0x00, 0x41},
      {0xFF, 0xFF, 0x01},
      {0x41, 0xFF, 0x01, 0xFF, 0x42, 0x43},
      {0xFF, 0x00, 0xFF, 0xFF, 0x00, 0x2D},
      {0xFF, 0xFF, 0x41, 0x41},
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
      {0x10, 0x20, 0x30, 0xFF, 0x10, 0x7F, 0x40, 0x50, 0xFF, 0x20, 0x01, 0xFF},
  };
  int n = 0;
  for (const auto& s : streams) {
    for (std::uint8_t flags = 0; flags < 8; ++flags) {
      seeds.add("stream-" + std::to_string(n) + "-flags-" + std::to_string(flags),
                ByteWriter().u8(flags).u16(7).bytes(s).get());
    }
    ++n;
  }
}

}  // namespace

ZARVIN_FUZZ_SEEDS(write_seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in({data, size});
  const std::uint8_t flags = in.u8();
  const std::uint16_t given = in.u16();
  const auto src = in.rest();
  const bool stream = (flags & 1) != 0;
  const auto mode = static_cast<Capacity>((flags >> 1) & 3);

  const auto expected = zarvin::fuzz::reference::rle_decode(src, stream);
  FUZZ_CHECK(expected.has_value());
  FUZZ_CHECK(expected->size() <= 85 * src.size() + 2);
  GuardedBuffer dst(choose_capacity(mode, expected->size(), given));
  const std::optional<std::size_t> got =
      stream ? zarvin::stream_rle::rle_decode(src, dst.span()) : zarvin::library_rle::rle_decode(src, dst.span());
  if (expected->size() <= dst.size()) {
    FUZZ_CHECK(got.has_value());
    FUZZ_CHECK(*got == expected->size());
    FUZZ_CHECK(zarvin::fuzz::same_bytes(dst.first(*got), *expected));
  } else {
    FUZZ_CHECK(!got.has_value());
  }
  return 0;
}
