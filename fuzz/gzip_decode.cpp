// Fuzz target: the three inflate wrappers on arbitrary bytes with a bounded destination.
// Input: mode u8 (how the capacity is chosen), capacity u16, then the bytes to inflate.
// The library and benchmark pairs must give exactly what one inflate call produces into
// the capacity (also a cut-off or broken stream); the orchestrator's pair the same when
// the member ended, else 0. Nothing past the capacity is written.
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "compress/deflate_wrappers.h"
#include "fuzz/byte_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/reference.h"
#include "fuzz/seeds.h"
#include "fuzz/shaped_input.h"

namespace {

using zarvin::fuzz::ByteReader;
using zarvin::fuzz::ByteWriter;
using zarvin::fuzz::GuardedBuffer;

// 16 MiB, the output bound of the first reference run, which only measures how much the stream
// yields.
constexpr std::size_t kUnbounded = 1 << 24;

std::vector<std::uint8_t> gzip_member(std::span<const std::uint8_t> data, int os_code = -1) {
  // The extra 64 bytes leave room for the gzip header and trailer when the data is tiny or empty,
  // where doubling alone gives next to nothing.
  std::vector<std::uint8_t> out(2 * data.size() + 64);
  out.resize(zarvin::gzip_compress_internal(data, out, os_code));
  return out;
}

void write_seeds(zarvin::fuzz::SeedWriter& seeds) {
  const std::vector<std::uint8_t> abc = {'a', 'b', 'c'};
  std::vector<std::uint8_t> zeros(100000, 0);
  std::vector<std::uint8_t> text;
  // The literal has 20 characters, so the index never reaches its terminating NUL.
  for (int i = 0; i < 2000; ++i) text.push_back(static_cast<std::uint8_t>("the quick brown fox "[i % 20]));
  std::vector<std::uint8_t> noise;
  zarvin::fuzz::PieceRandom rng(3);
  for (int i = 0; i < 700; ++i) noise.push_back(rng.next());

  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> members = {
      {"abc", abc},
      {"empty-member", gzip_member({})},
      {"abc-member", gzip_member(abc)},
      {"zeros-member", gzip_member(zeros)},
      {"text-member", gzip_member(text)},
      {"noise-member", gzip_member(noise)},
      {"os-member", gzip_member(text, 0x8A)},
  };
  for (const auto& [name, bytes] : members) {
    // Each member is stored once per capacity rule; with 500 as the given value, mode 2 offers 500
    // bytes and mode 3 offers 500 % 64 = 52 spare ones.
    for (std::uint8_t mode = 0; mode < 4; ++mode)
      seeds.add(std::string(name) + "-" + std::to_string(mode), ByteWriter().u8(mode).u16(500).bytes(bytes).get());
  }
  // One inflate call stops at the end of a member, so only the 3 bytes of the first are expected.
  auto two = gzip_member(abc);
  const auto second = gzip_member(text);
  two.insert(two.end(), second.begin(), second.end());
  seeds.add("two-members", ByteWriter().u8(0).u16(0).bytes(two).get());
  auto cut = gzip_member(text);
  // The gzip trailer is 8 bytes, so losing 5 keeps all the deflate data but the member never ends:
  // the text comes out, yet the orchestrator's wrapper must return 0.
  cut.resize(cut.size() - 5);
  seeds.add("truncated-trailer", ByteWriter().u8(0).u16(0).bytes(cut).get());
}

}  // namespace

ZARVIN_FUZZ_SEEDS(write_seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in({data, size});
  const std::uint8_t mode = in.u8();
  const std::uint16_t given = in.u16();
  const auto src = in.rest();

  // Modes 0, 1 and 3 place the capacity relative to this length. A broken stream must still give a
  // value here, holding the bytes produced before the error.
  const auto full = zarvin::fuzz::reference::inflate_gzip(src, kUnbounded);
  FUZZ_CHECK(full.has_value());
  std::size_t capacity = given;
  switch (mode & 3) {
    case 0: capacity = full->bytes.size(); break;
    // One byte short, to force a cut-off; the zero case keeps the unsigned subtraction from
    // wrapping.
    case 1: capacity = full->bytes.size() == 0 ? 0 : full->bytes.size() - 1; break;
    case 2: capacity = given; break;
    case 3: capacity = full->bytes.size() + given % 64; break;
  }
  // Run again with the real capacity, since both the bytes and the ended flag depend on the room.
  const auto expected = zarvin::fuzz::reference::inflate_gzip(src, capacity);
  FUZZ_CHECK(expected.has_value());

  // Each wrapper gets a freshly filled buffer, so bytes left by an earlier one can't make a
  // comparison pass.
  GuardedBuffer a(capacity);
  const std::size_t got_a = zarvin::gzip_decompress(src, a.span());
  // Checking the count first also keeps the first() below within the buffer.
  FUZZ_CHECK(got_a == expected->bytes.size());
  FUZZ_CHECK(zarvin::fuzz::same_bytes(a.first(got_a), expected->bytes));

  GuardedBuffer b(capacity);
  const std::size_t got_b = zarvin::decompress_gzip(src, b.span());
  FUZZ_CHECK(got_b == expected->bytes.size());
  FUZZ_CHECK(zarvin::fuzz::same_bytes(b.first(got_b), expected->bytes));

  GuardedBuffer c(capacity);
  const std::size_t got_c = zarvin::gzip_decompress_internal(src, c.span());
  FUZZ_CHECK(got_c == (expected->ended ? expected->bytes.size() : 0));
  // After a 0 both spans are empty, so whatever a failed call left in the buffer is not compared.
  FUZZ_CHECK(zarvin::fuzz::same_bytes(c.first(got_c), std::span(expected->bytes).first(got_c)));
  return 0;
}
