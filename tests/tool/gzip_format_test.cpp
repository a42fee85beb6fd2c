// gzip files through the tool's reader and writer: round trips, members made by hand with
// every header field, and each way a file can be cut or damaged.
#include "tool/gzip_format.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace zarvin::tool {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes depend on nothing but n, so a shorter sample is a prefix of a longer one. Unsigned
// arithmetic lets the generator wrap without undefined behaviour.
Bytes sample(std::size_t n) {
  Bytes b(n);
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    // One byte in seven is the generator's top byte; the others are letters that change every 13
    // positions. The data therefore compresses, yet keeps enough noise that one stretch can be
    // told from another.
    b[i] = static_cast<std::uint8_t>(i % 7 == 0 ? x >> 24 : 'a' + (i / 13) % 26);
  }
  return b;
}

GzipCompressOptions options(int level, unsigned threads, bool rsyncable = false) {
  GzipCompressOptions o;
  o.level = level;
  o.threads = threads;
  o.rsyncable = rsyncable;
  return o;
}

// A failed status is recorded with EXPECT, so the caller still gets whatever reached the sink and
// its own checks run on that.
Bytes compress(const Bytes& data, const GzipCompressOptions& options = {}) {
  MemorySource in(data);
  MemorySink out;
  EXPECT_TRUE(compress_gzip(in, out, options).ok());
  return out.bytes();
}

// A member as zlib writes it, with the header fields given.
Bytes zlib_member(const Bytes& data, const std::string& name = "", const std::string& comment = "",
                  const Bytes& extra = {}, bool header_crc = false) {
  // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
  // own wrapper.
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  gz_header h{};
  // A null pointer leaves the field out of the header, whereas an empty string would still write
  // its terminating zero.
  h.name = name.empty() ? nullptr : reinterpret_cast<Bytef*>(const_cast<char*>(name.c_str()));
  h.comment = comment.empty() ? nullptr : reinterpret_cast<Bytef*>(const_cast<char*>(comment.c_str()));
  h.extra = extra.empty() ? nullptr : const_cast<Bytef*>(extra.data());
  h.extra_len = static_cast<uInt>(extra.size());
  h.hcrc = header_crc;
  h.time = 1700000000;
  // zlib keeps the pointer to h and reads it while deflating, so this call must come after
  // deflateInit2 and before deflate, and h and the strings behind it must outlive the deflate
  // call.
  deflateSetHeader(&z, &h);
  Bytes out(deflateBound(&z, data.size()) + 4096);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // The whole input goes in with one call, so the buffer must hold the complete member;
  // Z_STREAM_END confirms that it did, and total_out is then the member's length.
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// On failure the status is returned and the bytes already written to the sink are dropped, so a
// test sees either complete output or a reason.
Result<Bytes> decode(const Bytes& file) {
  MemorySource in(file);
  MemorySink out;
  Result<GzipSummary> r = decompress_gzip(in, out);
  if (!r) return r.status();
  return out.bytes();
}

TEST(GzipFormat, RoundTripsAcrossMemberLengthsAndThreads) {
  // The lengths sit on both sides of a member boundary, plus the empty input and one that spills
  // 17 bytes into a third member.
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, kGzipMemberLength - 1, kGzipMemberLength,
                        2 * kGzipMemberLength + 17}) {
    const Bytes data = sample(n);
    const Bytes one = compress(data, options(6, 1));
    EXPECT_EQ(compress(data, options(6, 3)), one) << "thread count changed the bytes, n=" << n;
    Result<Bytes> back = decode(one);
    ASSERT_TRUE(back.ok()) << back.status().message();
    EXPECT_EQ(*back, data);
    MemorySource in(one);
    MemorySink sink;
    // The expected count is the length divided by kGzipMemberLength, rounded up, but at least 1: a
    // full member length gives 1, 2 * kGzipMemberLength + 17 gives 3, and empty input still gives
    // one member.
    EXPECT_EQ(decompress_gzip(in, sink)->members, std::max<std::uint64_t>(1, (n + kGzipMemberLength - 1) / kGzipMemberLength));
  }
}

TEST(GzipFormat, ReadsEveryHeaderFieldAndStoresTheName) {
  const Bytes data = sample(5000);
  // The extra field holds one subfield: the id "AB", the length 2 in little-endian order, then
  // "xy". A reader has to skip it to find the name that follows.
  const Bytes member = zlib_member(data, "file.txt", "a comment", {'A', 'B', 2, 0, 'x', 'y'}, true);
  std::optional<GzipStoredName> stored = read_gzip_name(member);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->name, "file.txt");
  EXPECT_EQ(stored->mtime, 1700000000u);
  // Members laid end to end are one valid gzip file, and decoding must give their contents joined
  // in order.
  Bytes two = member;
  two.insert(two.end(), member.begin(), member.end());
  Result<Bytes> back = decode(two);
  ASSERT_TRUE(back.ok()) << back.status().message();
  Bytes twice = data;
  twice.insert(twice.end(), data.begin(), data.end());
  EXPECT_EQ(*back, twice);

  GzipCompressOptions named = options(6, 1);
  named.name = "mine";
  named.mtime = 42;
  const Bytes ours = compress(data, named);
  stored = read_gzip_name(ours);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->name, "mine");
  EXPECT_EQ(stored->mtime, 42u);
  // The optional from read_gzip_name is set for a readable header even when no name is stored; the
  // absence shows in its name field.
  EXPECT_FALSE(read_gzip_name(compress(data))->name.has_value());
}

TEST(GzipFormat, RefusesCutAndDamagedFilesWithTheirReason) {
  const Bytes data = sample(100000);
  // With the name "n" and a header checksum, the header is 14 bytes: 10 fixed, 2 for the name and
  // its zero, 2 for the checksum. The offsets in the cases below rely on this layout.
  const Bytes good = zlib_member(data, "n", "", {}, true);
  struct Case {
    const char* what;
    Bytes file;
    StatusCode code;
    const char* reason;
  };
  const auto cut = [&](std::size_t n) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
  const auto flip = [&](std::size_t at, std::uint8_t mask) {
    Bytes b = good;
    b[at] ^= mask;
    return b;
  };
  Bytes garbage = good;
  garbage.push_back('x');
  garbage.push_back('y');
  Bytes one_more = good;
  one_more.push_back(0);
  Bytes second_cut = good;
  // Thirty bytes reach past the second member's 14-byte header, so the cut falls in its compressed
  // data.
  second_cut.insert(second_cut.end(), good.begin(), good.begin() + 30);
  // cut(11) keeps the "n" but loses its terminating zero. The trailer is 8 bytes, CRC-32 then
  // length, so size - 8 hits the checksum and size - 1 the length's top byte. Flipping byte 4
  // alters the modification time, which the header checksum covers. The method and flag flips
  // break that checksum too, so their expected messages also fix which fault is reported first.
  const std::vector<Case> cases = {
      {"cut in the fixed header", cut(6), StatusCode::kTruncated, "truncated gzip member 1"},
      {"cut in the name", cut(11), StatusCode::kTruncated, "truncated gzip member 1"},
      {"cut in the data", cut(good.size() / 2), StatusCode::kTruncated, "truncated gzip member 1"},
      {"cut in the trailer", cut(good.size() - 3), StatusCode::kTruncated, "truncated gzip member 1"},
      {"second member cut", second_cut, StatusCode::kTruncated, "truncated gzip member 2"},
      {"checksum", flip(good.size() - 8, 1), StatusCode::kCorrupt, "checksum mismatch in gzip member 1"},
      {"length", flip(good.size() - 1, 1), StatusCode::kCorrupt, "length mismatch in gzip member 1"},
      {"header checksum", flip(4, 1), StatusCode::kCorrupt, "header checksum mismatch in gzip member 1"},
      {"method", flip(2, 1), StatusCode::kUnsupported, "unsupported gzip compression method 9"},
      {"reserved flag", flip(3, 0x20), StatusCode::kUnsupported, "unsupported gzip flags"},
      {"trailing bytes", garbage, StatusCode::kCorrupt, "unexpected bytes after gzip member 1"},
      {"one trailing zero", one_more, StatusCode::kCorrupt, "unexpected bytes after gzip member 1"},
  };
  for (const Case& c : cases) {
    Result<Bytes> r = decode(c.file);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.status().code(), c.code) << c.what;
    EXPECT_EQ(r.status().message(), c.reason) << c.what;
  }
  // Damaged deflate data: zlib's reason, or the checksum, never success.
  Bytes bad = good;
  // Bytes 20 to 39 lie beyond the 14-byte header, so the damage is confined to the deflate data.
  for (std::size_t i = 20; i < 40; ++i) bad[i] = 0xff;
  Result<Bytes> r = decode(bad);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.status().code(), StatusCode::kCorrupt);
  EXPECT_NE(r.status().message().find("gzip member 1"), std::string::npos) << r.status().message();
}

TEST(GzipFormat, RsyncableCutsFollowTheContent) {
  // An edit near the start leaves the members after the next cut as they were.
  Bytes data = sample(6u << 20);
  Bytes edited = data;
  // Four inserted bytes shift everything after offset 1000, so cuts at fixed positions would fall
  // on different content in the two inputs.
  edited.insert(edited.begin() + 1000, {'e', 'd', 'i', 't'});
  const GzipCompressOptions o = options(1, 2, true);
  const Bytes a = compress(data, o);
  const Bytes b = compress(edited, o);
  ASSERT_EQ(*decode(a), data);
  ASSERT_EQ(*decode(b), edited);
  // Counting from the ends lines the two files up although their lengths may differ; the size test
  // comes first so that neither index runs past the front.
  std::size_t common = 0;
  while (common < std::min(a.size(), b.size()) && a[a.size() - 1 - common] == b[b.size() - 1 - common]) ++common;
  EXPECT_GT(common, a.size() / 2) << "the outputs share no tail: the cuts did not resynchronise";
  // The cuts must come from the content alone, so one thread has to give the same bytes as two.
  EXPECT_EQ(compress(data, options(1, 1, true)), a);
}

TEST(GzipFormat, RefusesALevelOutsideLibdeflates) {
  // Level 12 is libdeflate's highest. The input is empty, so the refusal cannot depend on there
  // being data to compress.
  MemorySource in({});
  MemorySink out;
  EXPECT_EQ(compress_gzip(in, out, options(13, 1)).code(), StatusCode::kInvalidArgument);
}

}  // namespace
}  // namespace zarvin::tool
