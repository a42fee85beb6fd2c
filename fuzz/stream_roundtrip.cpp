// Fuzz target: compress_stream, then a valid stream mutated by bit flips, cuts, erasures
// and splices, then decompress_stream. The unmutated stream must decode to exactly the
// input, and be written the same twice and on any thread count. A mutated stream must be
// refused, or decode to whole original streams one after another: each frame knows its
// place and a stream's last frame its totals, so splicing a whole stream in again (a
// concatenated stream) is the only way to another valid stream; no stream ever decodes to
// other bytes.
// Input: control u8 (bit 0: a second input; bit 1: both inputs in one stream, the first
// frame without its "last" flag; bit 2: inputs a little over a segment, so two segments; bit 3:
// compress and decode on two threads too; bit 4: level 4, whose second segments are linked to
// their first), mutation count u8 (mod 8), then per mutation
// op u8 (mod 4) and its fields (flip: at u32, bit u8; cut: at u32; erase: at u32, length
// u16; splice: at u32, from u32, length u16, copying from the unmutated stream), then the
// first recipe's length u16 and the two shaping recipes.
#include <cstdint>
#include <vector>

#include "common/little_endian.h"
#include "engine/frame_codec.h"
#include "engine/frame_format.h"
#include "engine/stream.h"
#include "fuzz/byte_reader.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/seeds.h"
#include "fuzz/shaped_input.h"

namespace {

using zarvin::fuzz::ByteReader;
using zarvin::fuzz::ByteWriter;
using zarvin::fuzz::Recipe;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMaxInput = 64 * 1024;
constexpr std::size_t kMaxBigInput = zarvin::kSegmentLength + 64 * 1024;  // two segments

Bytes compress(const Bytes& input, unsigned threads, int level) {
  zarvin::MemorySource in(input);
  zarvin::MemorySink out;
  zarvin::StreamCompressOptions options;
  options.threads = threads;
  options.level = level;
  FUZZ_CHECK(zarvin::compress_stream(in, out, options).ok());
  return std::move(out.bytes());
}

zarvin::Result<Bytes> decompress(const Bytes& stream, unsigned threads) {
  zarvin::MemorySource in(stream);
  zarvin::MemorySink out;
  zarvin::StreamDecompressOptions options;
  options.threads = threads;
  if (zarvin::Status s = zarvin::decompress_stream(in, out, options); !s) return s;
  return std::move(out.bytes());
}

void mutate(Bytes& s, const Bytes& original, ByteReader& in) {
  const std::uint8_t op = in.u8() % 4;
  const std::size_t at = s.empty() ? 0 : in.u32() % (s.size() + 1);
  switch (op) {
    case 0:  // flip one bit
      if (at < s.size()) s[at] ^= static_cast<std::uint8_t>(1u << (in.u8() % 8));
      break;
    case 1:  // cut
      s.resize(at);
      break;
    case 2: {  // erase
      const std::size_t n = std::min<std::size_t>(in.u16(), s.size() - at);
      s.erase(s.begin() + static_cast<std::ptrdiff_t>(at), s.begin() + static_cast<std::ptrdiff_t>(at + n));
      break;
    }
    default: {  // splice in a piece of the unmutated stream
      const std::size_t from = original.empty() ? 0 : in.u32() % original.size();
      const std::size_t n = std::min<std::size_t>(in.u16(), original.size() - from);
      s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), original.begin() + static_cast<std::ptrdiff_t>(from),
               original.begin() + static_cast<std::ptrdiff_t>(from + n));
      break;
    }
  }
}

void write_seeds(zarvin::fuzz::SeedWriter& seeds) {
  const std::vector<std::uint8_t> cycle8 = {1, 2, 3, 5, 8, 13, 21, 34};
  const Bytes a = Recipe().staircase(3000, 0, 30).walk(3000, 1, 2, 5).noise(2000, 4).run(1500, 0).bytes();
  const Bytes b = Recipe().ramp(2048, 0, 7).fibonacci(2048, 1, 1).cycle(2048, cycle8).noise(1024, 9).bytes();
  const Bytes big = Recipe().noise(1 << 17, 3).ramp(1 << 19, 1, 3).staircase(1 << 19, 0, 1024).run(7 << 20, 9).bytes();
  const auto seed = [&](const char* name, std::uint8_t control, const ByteWriter& mutations, std::uint8_t count,
                        const Bytes& first, const Bytes& second) {
    ByteWriter w;
    w.u8(control).u8(count).bytes(mutations.get()).u16(first.size()).bytes(first).bytes(second);
    seeds.add(name, w.get());
  };
  seed("plain", 0, ByteWriter(), 0, a, {});
  seed("empty", 0, ByteWriter(), 0, {}, {});
  seed("two-streams", 1, ByteWriter(), 0, a, b);
  seed("one-stream-two-frames", 3, ByteWriter(), 0, a, b);
  seed("flip", 3, ByteWriter().u8(0).u32(100).u8(3), 1, a, b);
  seed("cut-at-frame", 3, ByteWriter().u8(1).u32(0), 1, a, b);
  seed("erase", 1, ByteWriter().u8(2).u32(30).u16(40), 1, a, b);
  seed("splice", 3, ByteWriter().u8(3).u32(0).u32(0).u16(2000), 1, a, b);
  seed("big", 4 | 8, ByteWriter().u8(0).u32(5000).u8(0), 1, big, {});
  // The second segment repeats the first's start: coded against it at level 4.
  Recipe linked_recipe;
  linked_recipe.noise(1 << 16, 3);
  for (std::size_t n = 1 << 16; n < zarvin::kSegmentLength; n += 1 << 16) linked_recipe.run(1 << 16, 9);
  const Bytes linked = linked_recipe.noise(1 << 15, 3).bytes();
  seed("big-linked", 4 | 8 | 16, ByteWriter().u8(0).u32(9000).u8(0), 1, linked, {});
}

}  // namespace

ZARVIN_FUZZ_SEEDS(write_seeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteReader in({data, size});
  const std::uint8_t control = in.u8();
  const bool two = (control & 1) != 0, joined = (control & 2) != 0, big = (control & 4) != 0,
             threaded = (control & 8) != 0;
  const int level = (control & 16) != 0 ? 4 : zarvin::codec::kDefaultLevel;
  const std::size_t mutations = in.u8() % 8;
  std::vector<std::uint8_t> plan;  // the mutations' fields come before the recipes
  const auto fields = in.bytes(mutations * 11);
  plan.assign(fields.begin(), fields.end());
  const std::size_t first_length = in.u16();
  const auto first_recipe = in.bytes(first_length);
  ByteReader first_in(first_recipe);
  const Bytes a = zarvin::fuzz::shape_input(first_in, big ? kMaxBigInput : kMaxInput);
  const Bytes b = two ? zarvin::fuzz::shape_input(in, big ? kMaxBigInput : kMaxInput) : Bytes{};

  Bytes sa = compress(a, 1, level);
  FUZZ_CHECK(compress(a, 1, level) == sa);
  if (threaded) FUZZ_CHECK(compress(a, 2, level) == sa);
  Bytes original = sa;
  Bytes contents = a;
  if (two) {
    if (joined) {  // one stream of two frames: the first no longer ends it
      original.clear();
      zarvin::StreamCompressOptions options;
      options.level = level;
      FUZZ_CHECK(zarvin::encode_frame(a, {}, false, options, original).ok());
      FUZZ_CHECK(zarvin::encode_frame(b, zarvin::next_position({}, a), true, options, original).ok());
    } else {
      const Bytes sb = compress(b, 1, level);
      original.insert(original.end(), sb.begin(), sb.end());
    }
    contents.insert(contents.end(), b.begin(), b.end());
  }
  const zarvin::Result<Bytes> whole = decompress(original, 1);
  FUZZ_CHECK(whole.ok() && *whole == contents);
  if (threaded) {
    const zarvin::Result<Bytes> pooled = decompress(original, 2);
    FUZZ_CHECK(pooled.ok() && *pooled == contents);
  }

  Bytes s = original;
  ByteReader plan_in(plan);
  for (std::size_t i = 0; i < mutations; ++i) mutate(s, original, plan_in);
  if (s == original) return 0;
  const zarvin::Result<Bytes> got = decompress(s, 1);
  if (!got) {
    FUZZ_CHECK(!got.status().message().empty());
    return 0;
  }
  // Decoded: every stream in it must be one of the original streams.
  const auto is_original = [&](std::span<const std::uint8_t> piece) {
    if (joined) return zarvin::fuzz::same_bytes(piece, contents);
    return zarvin::fuzz::same_bytes(piece, a) || (two && zarvin::fuzz::same_bytes(piece, b));
  };
  zarvin::MemorySource listed_in(s);
  std::uint64_t at = 0, start = 0;
  const zarvin::Status listed = zarvin::list_stream(listed_in, [&](const zarvin::FrameInfo& f) {
    at += f.original_size;
    if (f.last) {
      FUZZ_CHECK(at <= got->size() && is_original(std::span<const std::uint8_t>(*got).subspan(start, at - start)));
      start = at;
    }
    return zarvin::Status();
  });
  FUZZ_CHECK(listed.ok() && at == got->size() && start == at);
  return 0;
}
