// Fuzz target: the push decompressor on arbitrary bytes fed in pieces of random sizes and
// pulled in pieces of random sizes. It may not crash, read out of bounds or allocate beyond
// what the format bounds, and it must agree with the one-call decoder: the same contents
// when that accepts the stream, the same code and reason when it refuses it.
// Input: seed u8 (the piece sizes), control u8 (bit 0: two threads), then the stream.
#include <cstdint>
#include <string>
#include <vector>

#include <zarvin/zarvin.h>

#include "fuzz/byte_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/seeds.h"

namespace {

using zarvin::fuzz::ByteReader;
using zarvin::fuzz::ByteWriter;
using Bytes = std::vector<std::uint8_t>;

// Contents longer than this are counted, not kept or compared (a forged stream may
// honestly restore far more than its length).
constexpr std::uint64_t kKeptContents = 1 << 26;

// Piece sizes from 1 byte to about 100 KiB, mostly small.
class Pieces {
 public:
  explicit Pieces(std::uint8_t seed) : x_(seed * 2654435761u + 1) {}
  std::size_t next() {
    x_ = x_ * 1103515245u + 12345u;
    const std::uint32_t r = x_ >> 8;
    switch (r & 3) {
      case 0: return 1 + (r >> 2) % 8;
      case 1: return 1 + (r >> 2) % 600;
      case 2: return 1 + (r >> 2) % 5000;
      default: return 1 + (r >> 2) % 100000;
    }
  }

 private:
  std::uint32_t x_;
};

Bytes compress(const Bytes& input) {
  Bytes out(zarvin_compress_bound(input.size()));
  std::size_t size = 0;
  if (zarvin_compress(input.data(), input.size(), out.data(), out.size(), &size, nullptr, nullptr) != ZARVIN_OK) {
    return {};
  }
  out.resize(size);
  return out;
}

void write_seeds(zarvin::fuzz::SeedWriter& seeds) {
  Bytes text(20000);
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<std::uint8_t>("abcabd  xyz\n"[i % 12] + i / 997);
  const Bytes stream = compress(text);
  seeds.add("empty", ByteWriter().u8(0).u8(0).bytes(compress({})).get());
  seeds.add("text", ByteWriter().u8(1).u8(0).bytes(stream).get());
  seeds.add("text-threads", ByteWriter().u8(2).u8(1).bytes(stream).get());
  Bytes joined = stream;
  const Bytes small = compress(Bytes(300, 7));
  joined.insert(joined.end(), small.begin(), small.end());
  seeds.add("concatenated", ByteWriter().u8(3).u8(0).bytes(joined).get());
  Bytes flipped = stream;
  flipped[flipped.size() / 2] ^= 4;
  seeds.add("flipped", ByteWriter().u8(4).u8(0).bytes(flipped).get());
  seeds.add("cut", ByteWriter().u8(5).u8(0).bytes(Bytes(stream.begin(), stream.end() - 3)).get());
  Bytes trailing = stream;
  trailing.push_back(0x5A);
  seeds.add("trailing", ByteWriter().u8(6).u8(1).bytes(trailing).get());
  seeds.add("foreign", ByteWriter().u8(7).u8(0).bytes(Bytes(64, 'z')).get());
}

}  // namespace

ZARVIN_FUZZ_SEEDS(write_seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in({data, size});
  Pieces pieces(in.u8());
  const std::uint8_t control = in.u8();
  const auto rest = in.rest();
  const Bytes stream(rest.begin(), rest.end());
  zarvin_options options = ZARVIN_OPTIONS_INIT;
  options.threads = (control & 1) != 0 ? 2 : 1;

  // The one-call decoder, when the headers claim little enough to keep.
  std::uint64_t claimed = 0;
  const bool headers_hold = zarvin_content_size(stream.data(), stream.size(), &claimed, nullptr) == ZARVIN_OK;
  const bool keep = headers_hold && claimed <= kKeptContents;
  Bytes one_call;
  zarvin_error one_call_error;
  zarvin_code one_call_code = ZARVIN_OK;
  if (keep) {
    one_call.resize(static_cast<std::size_t>(claimed));
    std::size_t restored = 0;
    one_call_code = zarvin_decompress(stream.data(), stream.size(), one_call.data(), one_call.size(), &restored,
                                      &options, &one_call_error);
    one_call.resize(restored);
  }

  zarvin_decompressor* d = zarvin_decompressor_create(&options, nullptr);
  FUZZ_CHECK(d != nullptr);
  Bytes pushed;
  std::uint64_t pushed_length = 0;
  Bytes room(100000);
  zarvin_error error;
  zarvin_code code = ZARVIN_OK;
  const auto drain = [&] {
    for (std::size_t got = 1; got > 0;) {
      const std::size_t n = pieces.next();
      code = zarvin_decompressor_pull(d, room.data(), n, &got, &error);
      if (code != ZARVIN_OK) return false;
      FUZZ_CHECK(got <= n);
      pushed_length += got;
      if (keep) pushed.insert(pushed.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(got));
    }
    return true;
  };
  bool ok = true;
  for (std::size_t at = 0; ok && at < stream.size();) {
    std::size_t taken = 0;
    const std::size_t n = std::min(pieces.next(), stream.size() - at);
    code = zarvin_decompressor_push(d, stream.data() + at, n, &taken, &error);
    ok = code == ZARVIN_OK;
    FUZZ_CHECK(taken <= n);
    at += taken;
    ok = ok && drain();
  }
  if (ok) {
    code = zarvin_decompressor_end(d, &error);
    ok = code == ZARVIN_OK && drain();
  }
  if (!ok) FUZZ_CHECK(error.message[0] != '\0' && error.code == code);
  zarvin_decompressor_free(d);

  if (!headers_hold) FUZZ_CHECK(code != ZARVIN_OK);  // what the headers refuse, decoding refuses
  if (keep) {
    // The output cap is the claimed length, which whole frames restore exactly.
    FUZZ_CHECK(code == one_call_code);
    if (code == ZARVIN_OK) {
      FUZZ_CHECK(pushed == one_call);
    } else {
      FUZZ_CHECK(std::string(error.message) == one_call_error.message);
    }
  }
  if (code == ZARVIN_OK && headers_hold) FUZZ_CHECK(pushed_length == claimed);
  return 0;
}
