// The two inflate engines restore the same members to the same bytes, also the members
// whose dynamic-block headers only libdeflate reads; and the libdeflate engine hands a
// member libdeflate calls corrupt to zlib. The binary defines libdeflate's gzip decoder
// (forwarding to the library unless a test makes it fail), so it stands alone.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libdeflate.h>

#include <string>
#include <vector>

#include "compress/deflate_engine.h"

namespace {

// LIBDEFLATE_SUCCESS: forward to the library; anything else: return it instead.
libdeflate_result injected = LIBDEFLATE_SUCCESS;

}  // namespace

extern "C" libdeflate_result libdeflate_gzip_decompress_ex(libdeflate_decompressor* d, const void* in,
                                                           size_t in_nbytes, void* out, size_t out_nbytes_avail,
                                                           size_t* actual_in, size_t* actual_out) {
  using F = libdeflate_result(libdeflate_decompressor*, const void*, size_t, void*, size_t, size_t*, size_t*);
  static F* const library = reinterpret_cast<F*>(dlsym(RTLD_NEXT, "libdeflate_gzip_decompress_ex"));
  if (injected != LIBDEFLATE_SUCCESS) return injected;
  return library(d, in, in_nbytes, out, out_nbytes_avail, actual_in, actual_out);
}

namespace zarvin {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes inflate(DeflateEngine engine, const Bytes& member, std::size_t room) {
  Bytes out(room);
  out.resize(inflate_member(engine, member, out));
  return out;
}

TEST(DeflateEngine, BothEnginesRestoreTheSameMembers) {
  // Members of the one byte "a" in a dynamic block (CRC and length right): one written
  // as encoders write it, and three with headers zlib refuses and libdeflate reads.
  const std::vector<std::pair<const char*, Bytes>> members = {
      {"plain",
       {0x1f, 0x8b, 0x08, 0, 0, 0, 0, 0, 0, 0x03, 0x05, 0xe0, 0x01, 0x09, 0x00, 0x00, 0x00, 0x00, 0x10, 0x6c,
        0xf5, 0xff, 0x04, 0x02, 0x43, 0xbe, 0xb7, 0xe8, 0x01, 0x00, 0x00, 0x00}},
      {"288 literal/length codes",
       {0x1f, 0x8b, 0x08, 0, 0, 0, 0, 0, 0, 0x03, 0xfd, 0xe0, 0x01, 0x09, 0x00, 0x00, 0x00, 0x00, 0x10, 0x6c,
        0xf5, 0xff, 0x84, 0x29, 0x04, 0x43, 0xbe, 0xb7, 0xe8, 0x01, 0x00, 0x00, 0x00}},
      {"32 distance codes",
       {0x1f, 0x8b, 0x08, 0, 0, 0, 0, 0, 0, 0x03, 0x05, 0xff, 0x01, 0x09, 0x00, 0x00, 0x00, 0x00, 0x10, 0x6c,
        0xf5, 0xff, 0x04, 0x53, 0x04, 0x43, 0xbe, 0xb7, 0xe8, 0x01, 0x00, 0x00, 0x00}},
      {"a run of code lengths past the last",
       {0x1f, 0x8b, 0x08, 0, 0, 0, 0, 0, 0, 0x03, 0x05, 0xe1, 0x01, 0x09, 0x00, 0x00, 0x00, 0x00, 0x10, 0x6c,
        0xf5, 0xff, 0x04, 0x03, 0x04, 0x43, 0xbe, 0xb7, 0xe8, 0x01, 0x00, 0x00, 0x00}},
  };
  for (const auto& [name, member] : members) {
    SCOPED_TRACE(name);
    const Bytes a = {'a'};
    EXPECT_EQ(inflate(DeflateEngine::kLibdeflate, member, 16), a);
    EXPECT_EQ(inflate(DeflateEngine::kZlibExact, member, 16), a);
    Bytes broken = member;
    broken[broken.size() - 8] ^= 1;  // the CRC
    EXPECT_TRUE(inflate(DeflateEngine::kLibdeflate, broken, 16).empty());
    EXPECT_TRUE(inflate(DeflateEngine::kZlibExact, broken, 16).empty());
  }
}

TEST(DeflateEngine, AMemberLibdeflateCallsCorruptGetsZlibsVerdict) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "a line of text " + std::to_string(i) + "\n";
  const Bytes input(text.begin(), text.end());
  Bytes member(input.size() + 100);
  member.resize(deflate_member({DeflateEngine::kLibdeflate, 6}, input, member));
  ASSERT_FALSE(member.empty());
  injected = LIBDEFLATE_BAD_DATA;
  const Bytes handed_back = inflate(DeflateEngine::kLibdeflate, member, input.size());
  injected = LIBDEFLATE_INSUFFICIENT_SPACE;  // not a verdict on the data: no second try
  const Bytes no_room = inflate(DeflateEngine::kLibdeflate, member, input.size());
  injected = LIBDEFLATE_SUCCESS;
  EXPECT_EQ(handed_back, input);
  EXPECT_TRUE(no_room.empty());
}

}  // namespace
}  // namespace zarvin
