// zstd files through the tool's reader and writer, and the magic that tells the formats
// apart.
#include "tool/zstd_format.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <deque>
#include <initializer_list>
#include <optional>
#include <vector>

#include "tool/format_codec.h"
#include "tool/input_format.h"

namespace zarvin::tool {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the same bytes on each call, so sample(n) is a prefix of a longer sample. The shift binds
// before the mask: the product is shifted by 13, then two bytes in three keep only their low four
// bits, which leaves something to compress. Byte 1, for example, is 2654435761 >> 13 = 324027,
// masked with 0x0f to 11.
Bytes sample(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13 & (i % 3 ? 0x0f : 0xff));
  return b;
}

// Calls libzstd directly, so the reader is tested on frames that the tool's own writer did not
// make, with the checksum on or off. ZSTD_compressBound sizes the buffer for the worst case, which
// leaves the single ZSTD_compress2 call room for the whole frame.
Bytes zstd_frame(const Bytes& data, bool checksum) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, checksum ? 1 : 0);
  Bytes out(ZSTD_compressBound(data.size()));
  const std::size_t n = ZSTD_compress2(c, out.data(), out.size(), data.data(), data.size());
  ZSTD_freeCCtx(c);
  out.resize(n);
  return out;
}

Result<Bytes> decode(const Bytes& file) {
  MemorySource in(file);
  MemorySink out;
  Result<ZstdSummary> r = decompress_zstd(in, out);
  if (!r) return r.status();
  return out.bytes();
}

TEST(ZstdFormat, RoundTripsAndReadsFramesInARow) {
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{3u << 20}}) {
    const Bytes data = sample(n);
    for (unsigned threads : {1u, 3u}) {
      MemorySource in(data);
      MemorySink out;
      ZstdCompressOptions o;
      o.threads = threads;
      o.size = n;
      ASSERT_TRUE(compress_zstd(in, out, o).ok());
      Result<Bytes> back = decode(out.bytes());
      ASSERT_TRUE(back.ok()) << back.status().message();
      EXPECT_EQ(*back, data);
      // Without the size in the frame header this call would return ZSTD_CONTENTSIZE_UNKNOWN, so
      // the check shows that the first frame records the full length.
      EXPECT_EQ(ZSTD_getFrameContentSize(out.bytes().data(), out.bytes().size()), n);
    }
  }
  // Two frames, one without a checksum, and a skippable frame between them.
  const Bytes a = sample(1000);
  Bytes file = zstd_frame(a, true);
  // Four magic bytes, a little-endian length of 3, then that many bytes of content. The reader
  // must step over them without counting a frame or writing output: 1000 + 0 + 1000 bytes come out
  // of 2 frames.
  const std::uint8_t skippable[] = {0x53, 0x2a, 0x4d, 0x18, 3, 0, 0, 0, 'x', 'y', 'z'};
  file.insert(file.end(), std::begin(skippable), std::end(skippable));
  const Bytes b = zstd_frame(a, false);
  file.insert(file.end(), b.begin(), b.end());
  MemorySource in(file);
  MemorySink out;
  Result<ZstdSummary> r = decompress_zstd(in, out);
  ASSERT_TRUE(r.ok()) << r.status().message();
  EXPECT_EQ(r->frames, 2u);
  EXPECT_EQ(out.bytes().size(), 2000u);
}

TEST(ZstdFormat, RefusesCutAndDamagedFiles) {
  const Bytes data = sample(200000);
  const Bytes good = zstd_frame(data, true);
  ASSERT_GT(good.size(), 16u);
  // Loses two of the four checksum bytes at the end, so the blocks are whole and only the trailer
  // is short.
  Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() - 2));
  Bytes checksum = good;
  // The last byte belongs to the checksum: the blocks still decode and only the comparison fails.
  checksum[good.size() - 1] = static_cast<std::uint8_t>(checksum[good.size() - 1] ^ 1);
  Bytes garbage = good;
  // These bytes begin with no frame magic, so the reader must refuse them instead of stopping
  // quietly after a good frame.
  garbage.insert(garbage.end(), {1, 2, 3, 4, 5, 6, 7, 8});
  struct Case {
    const char* what;
    Bytes file;
    StatusCode code;
    std::string reason;
  };
  for (const Case& c : std::vector<Case>{
           {"cut", cut, StatusCode::kTruncated, "truncated zstd frame 1"},
           {"checksum", checksum, StatusCode::kCorrupt, "checksum mismatch in zstd frame 1"},
           {"trailing bytes", garbage, StatusCode::kCorrupt, "unexpected bytes after zstd frame 1"},
       }) {
    Result<Bytes> r = decode(c.file);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.status().code(), c.code) << c.what;
    EXPECT_EQ(r.status().message(), c.reason) << c.what;
  }
}

TEST(InputFormat, TellsTheFormatsApartByTheirMagic) {
  const Bytes gz = {0x1f, 0x8b, 8, 0};
  const Bytes zst = {0x28, 0xb5, 0x2f, 0xfd};
  const Bytes skip = {0x5e, 0x2a, 0x4d, 0x18};
  const Bytes other = {'Z', 'R', 'V', 1};
  EXPECT_EQ(detect_format(gz), StreamFormat::kGzip);
  // Two bytes are enough for gzip, while zstd needs all four: its first three fall through to
  // kZrv, the answer for unrecognised and for empty input.
  EXPECT_EQ(detect_format(std::span(gz).first(2)), StreamFormat::kGzip);
  EXPECT_EQ(detect_format(zst), StreamFormat::kZstd);
  EXPECT_EQ(detect_format(skip), StreamFormat::kZstd);
  EXPECT_EQ(detect_format(other), StreamFormat::kZrv);
  EXPECT_EQ(detect_format(std::span(zst).first(3)), StreamFormat::kZrv);
  EXPECT_EQ(detect_format({}), StreamFormat::kZrv);
}

// Reads only: a source that does not lend (a pipe).
class ReadingSource final : public ByteSource {
 public:
  explicit ReadingSource(std::span<const std::uint8_t> bytes) noexcept : inner_(bytes) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override { return inner_.read(out); }

 private:
  MemorySource inner_;
};

// Lends each loan from a copy of its own: loans that do not lie end to end. Reads at most
// 3 bytes a call.
class ScatteredSource final : public ByteSource {
 public:
  explicit ScatteredSource(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    // The override of lend below returns a value in each case, so it can be dereferenced
    // unchecked; at the end of the data the loan is empty and read returns 0.
    const std::span<const std::uint8_t> l = *lend(std::min<std::size_t>(out.size(), 3));
    std::copy(l.begin(), l.end(), out.begin());
    return l.size();
  }
  std::optional<std::span<const std::uint8_t>> lend(std::size_t n) override {
    const std::size_t k = std::min(n, bytes_.size());
    // Growing a deque at its end leaves the older elements in place, so earlier loans stay valid
    // while this source lives.
    const Bytes& copy = copies_.emplace_back(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(k));
    bytes_ = bytes_.subspan(k);
    return std::span<const std::uint8_t>(copy);
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::deque<Bytes> copies_;
};

TEST(InputFormat, APeekedSourceGivesEveryByteOnceWhetherItsSourceLendsOrNot) {
  const Bytes data = sample(10000);
  MemorySource contiguous(data);
  ReadingSource reading(data);
  ScatteredSource scattered(data);
  for (ByteSource* inner : std::initializer_list<ByteSource*>{&contiguous, &reading, &scattered}) {
    PeekableSource source(*inner);
    Result<std::span<const std::uint8_t>> head = source.peek(4);
    ASSERT_TRUE(head.ok());
    EXPECT_EQ(Bytes(head->begin(), head->end()), Bytes(data.begin(), data.begin() + 4));
    // Asks for more than the first peek did. Neither peek may consume anything, which the final
    // comparison of got with data would show.
    ASSERT_EQ(source.peek(100)->size(), 100u);
    Bytes got;
    const bool lends = inner != &reading;
    for (int turn = 0;; ++turn) {
      if (turn % 2 == 0) {
        const std::optional<std::span<const std::uint8_t>> lent = source.lend(5 + turn % 7);
        // A source that cannot lend must give nullopt even on turn 0, when peeked bytes are
        // already at hand.
        ASSERT_EQ(lent.has_value(), lends);
        if (lent) {
          if (lent->size() < std::size_t(5 + turn % 7)) {
            ASSERT_EQ(got.size() + lent->size(), data.size());  // short only at the end
          }
          got.insert(got.end(), lent->begin(), lent->end());
        }
      } else {
        std::uint8_t buf[7];
        Result<std::size_t> n = source.read(buf);
        ASSERT_TRUE(n.ok());
        // Only a read ends the loop; an empty loan at the end just leads to the next odd turn,
        // whose read returns 0.
        if (*n == 0) break;
        got.insert(got.end(), buf, buf + *n);
      }
    }
    EXPECT_EQ(got, data);
  }
}

TEST(FormatCodec, EachFormatDecodesWhatItsEncoderWrote) {
  const Bytes data = sample(700000);
  for (StreamFormat f : {StreamFormat::kZrv, StreamFormat::kGzip, StreamFormat::kZstd}) {
    MemorySource in(data);
    MemorySink packed;
    EncodeOptions o;
    o.format = f;
    o.threads = 2;
    ASSERT_TRUE(encode_as(in, packed, o).ok()) << format_name(f);
    MemorySource again(packed.bytes());
    PeekableSource source(again);
    MemorySink out;
    // No format is passed in, so r->format shows what was recognised from the bytes themselves.
    Result<DecodeSummary> r = decode_any(source, out, {});
    ASSERT_TRUE(r.ok()) << format_name(f) << ": " << r.status().message();
    EXPECT_EQ(r->format, f);
    EXPECT_EQ(out.bytes(), data) << format_name(f);
  }
}

}  // namespace
}  // namespace zarvin::tool
