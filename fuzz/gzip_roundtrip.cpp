// Fuzz target: the three deflate wrappers, then inflate. Each member must be what zlib
// makes at level 9 in gzip framing, byte for byte and deterministic; a cut-off stream is
// reported as the library and benchmark pairs specify (the bytes that fit) and as 0 by
// the orchestrator's pair; a chosen OS byte changes that header byte only; and the
// member inflates back to the input exactly.
// Input: flags u8 (bit 0: shaping recipe, else raw data), os u16 (above 255: zlib's
// default header), capacity u16 for the bounded calls, then the data or recipe.
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "compress/deflate_wrappers.h"
#include "fuzz/byte_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/seeds.h"
#include "fuzz/shaped_input.h"

namespace {

using zarvin::fuzz::ByteReader;
using zarvin::fuzz::ByteWriter;
using zarvin::fuzz::GuardedBuffer;
using zarvin::fuzz::Recipe;

constexpr std::size_t kMaxShaped = 1 << 17;

// zlib's own single-call member with an unbounded destination.
std::vector<std::uint8_t> model_member(std::span<const std::uint8_t> src, int os_code) {
  z_stream s{};
  FUZZ_CHECK(deflateInit2(&s, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) == Z_OK);
  gz_header header{};
  if (os_code >= 0) {
    header.os = os_code;
    FUZZ_CHECK(deflateSetHeader(&s, &header) == Z_OK);
  }
  std::vector<std::uint8_t> out(deflateBound(&s, static_cast<uLong>(src.size())) + 64);
  s.next_in = const_cast<Bytef*>(src.data());
  s.avail_in = static_cast<uInt>(src.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  FUZZ_CHECK(deflate(&s, Z_FINISH) == Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

void write_seeds(zarvin::fuzz::SeedWriter& seeds) {
  const std::vector<std::uint8_t> abc = {'a', 'b', 'c'};
  seeds.add("empty", ByteWriter().u8(0).u16(0xFFFF).u16(2).get());
  seeds.add("abc-cap2", ByteWriter().u8(0).u16(0xFFFF).u16(2).bytes(abc).get());
  seeds.add("abc-os7", ByteWriter().u8(0).u16(7).u16(100).bytes(abc).get());
  const std::vector<std::pair<const char*, Recipe>> shaped = {
      {"zeros", Recipe().run(65536, 0)},
      {"noise", Recipe().noise(3000, 11)},
      {"staircase", Recipe().staircase(20000, 0, 1024)},
      {"walk", Recipe().walk(8000, 5, 3, 60)},
      {"mixed", Recipe().ramp(1000, 1, 7).noise(500, 2).fibonacci(700, 1, 1)},
  };
  for (const auto& [name, recipe] : shaped) {
    seeds.add(std::string(name) + "-default", recipe.bytes({1, 0x00, 0x01, 0x40, 0x00}));
    seeds.add(std::string(name) + "-os", recipe.bytes({1, 0x81, 0x00, 0x20, 0x00}));
  }
}

}  // namespace

ZARVIN_FUZZ_SEEDS(write_seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in({data, size});
  const std::uint8_t flags = in.u8();
  const std::uint16_t os_field = in.u16();
  const std::uint16_t given = in.u16();
  const int os_code = os_field <= 255 ? os_field : zarvin::kGzipDefaultOsCode;
  std::vector<std::uint8_t> input;
  if ((flags & 1) != 0) {
    input = zarvin::fuzz::shape_input(in, kMaxShaped);
  } else {
    const auto rest = in.rest();
    input.assign(rest.begin(), rest.end());
  }
  GuardedBuffer src(input.size());
  if (!input.empty()) std::copy(input.begin(), input.end(), src.data());

  const std::vector<std::uint8_t> model = model_member(src.span(), os_code);
  const std::vector<std::uint8_t> model_default = model_member(src.span(), -1);
  FUZZ_CHECK(model.size() == model_default.size());
  for (std::size_t i = 0; i < model.size(); ++i)
    FUZZ_CHECK(i == zarvin::kGzipOsOffset || model[i] == model_default[i]);
  if (os_code >= 0) FUZZ_CHECK(model[zarvin::kGzipOsOffset] == os_code);

  // The orchestrator's pair with the room the orchestrator gives (2n) and with a given room.
  for (const std::size_t capacity : {2 * src.size(), static_cast<std::size_t>(given), model.size()}) {
    GuardedBuffer out(capacity);
    const std::size_t got = zarvin::gzip_compress_internal(src.span(), out.span(), os_code);
    if (model.size() <= capacity) {
      FUZZ_CHECK(got == model.size());
      FUZZ_CHECK(zarvin::fuzz::same_bytes(out.first(got), model));
      GuardedBuffer again(capacity);
      FUZZ_CHECK(zarvin::gzip_compress_internal(src.span(), again.span(), os_code) == got);
      FUZZ_CHECK(zarvin::fuzz::same_bytes(again.first(got), out.first(got)));
      GuardedBuffer restored(src.size());
      FUZZ_CHECK(zarvin::gzip_decompress_internal(out.first(got), restored.span()) == src.size());
      FUZZ_CHECK(zarvin::fuzz::same_bytes(restored.span(), src.span()));
    } else {
      FUZZ_CHECK(got == 0);
    }
  }

  // The library and benchmark pairs: the default header, cut off at the capacity.
  for (const std::size_t capacity : {2 * src.size(), static_cast<std::size_t>(given)}) {
    GuardedBuffer lib(capacity);
    GuardedBuffer bench(capacity);
    const std::size_t got_lib = zarvin::gzip_compress(src.span(), lib.span());
    const std::size_t got_bench = zarvin::compress_gzip(src.span(), bench.span());
    const std::size_t expected = model_default.size() < capacity ? model_default.size() : capacity;
    FUZZ_CHECK(got_lib == expected && got_bench == expected);
    FUZZ_CHECK(zarvin::fuzz::same_bytes(lib.first(got_lib), std::span(model_default).first(expected)));
    FUZZ_CHECK(zarvin::fuzz::same_bytes(bench.first(got_bench), std::span(model_default).first(expected)));
    if (got_lib == model_default.size()) {
      GuardedBuffer restored(src.size());
      FUZZ_CHECK(zarvin::gzip_decompress(lib.first(got_lib), restored.span()) == src.size());
      FUZZ_CHECK(zarvin::decompress_gzip(lib.first(got_lib), restored.span()) == src.size());
      FUZZ_CHECK(zarvin::fuzz::same_bytes(restored.span(), src.span()));
    }
  }
  return 0;
}
