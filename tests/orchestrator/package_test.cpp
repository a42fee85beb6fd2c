// The "ZRGZ" package: its header and tables as written, and a decoder that trusts nothing
// the package says about itself.
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "common/little_endian.h"
#include "compress/deflate_wrappers.h"
#include "orchestrator/driver.h"
#include "orchestrator/package.h"
#include "tests/orchestrator/configurations.h"
#include "tests/orchestrator/fixtures.h"

namespace zarvin::test {
namespace {

// Builds packages with compress_concurrent, compares their bytes with literal offsets, then edits
// copies of those bytes and passes them to decompress_concurrent. Layout on which the offsets
// rest: 18 header bytes (magic at 0, version at 4, original size at 6, segment KiB at 14, segment
// count at 16), one type byte per segment, four size bytes per segment, then the payloads. Tests
// of sound packages compress their own input, while the damage tests share one package that SetUp
// makes and checks first. A refusal shows as an empty optional.
constexpr std::size_t kSegment = 524288;

// EXPECT is used because gtest's ASSERT macros need a function returning void. A null package is
// therefore still returned, and callers assert on it before they dereference it.
std::unique_ptr<SegmentPackage> compress(const Bytes& input, const SegmentCodecOptions& options,
                                         std::size_t segment = kSegment) {
  auto package = compress_concurrent(input, segment, false, options);
  EXPECT_NE(package, nullptr);
  return package;
}

class Package : public EveryConfiguration {};
ZARVIN_EVERY_CONFIGURATION(Package);

TEST_P(Package, HeaderAndTablesOfTenMebibytes) {
  // Exactly 20 segments of 524288 bytes, so no segment is short.
  const Bytes input(10485760, 0);
  const auto package = compress(input, options());
  ASSERT_NE(package, nullptr);
  const Bytes& d = package->data;
  // Multi-byte fields are little-endian: 10485760 is 0xA00000, stored from offset 6 as 00 00 A0,
  // 512 KiB as 00 02 and 20 segments as 14 00.
  const Bytes header(d.begin(), d.begin() + 18);
  EXPECT_EQ(header, (Bytes{0x5A, 0x52, 0x47, 0x5A, 0x01, 0x00, 0x00, 0x00, 0xA0, 0x00, 0x00, 0x00, 0x00, 0x00,
                           0x00, 0x02, 0x14, 0x00}));
  ASSERT_EQ(package->num_segments, 20);
  EXPECT_EQ(package->header.original_size, 10485760u);
  EXPECT_EQ(package->header.segment_size_kb, 512);
  EXPECT_EQ(package->header.num_segments, 20);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(d[18 + i], package->segment_types[i]);
    // The size table follows the 20 type bytes, hence 18 + 20 = 38, with four bytes per entry.
    EXPECT_EQ(load_le<std::uint32_t>(&d[38 + 4 * i]), package->segment_sizes[i]);
    total += package->segment_sizes[i];
  }
  EXPECT_EQ(package->size, d.size());
  EXPECT_EQ(d.size(), 18 + 5 * 20 + total);
  EXPECT_EQ(d[118], 0x1F);  // the first payload, a gzip member, starts right after the tables
  EXPECT_EQ(decompress_concurrent(*package, options()), input);
}

TEST_P(Package, CutsTheLastSegmentShort) {
  // The second segment holds the remaining 1000000 - 524288 = 475712 bytes.
  const Bytes input = text_like(1000000);
  const auto package = compress(input, options());
  ASSERT_NE(package, nullptr);
  ASSERT_EQ(package->num_segments, 2);
  EXPECT_EQ(package->segment_types[0], SEGMENT_GZIP);
  EXPECT_EQ(package->segment_types[1], SEGMENT_GZIP);
  EXPECT_EQ(decompress_concurrent(*package, options()), input);
}

TEST_P(Package, EmptyInputIsTheHeaderAlone) {
  const auto package = compress(Bytes{}, options());
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(package->size, 18u);
  EXPECT_EQ(package->num_segments, 0);
  const auto out = decompress_concurrent(*package, options());
  // Separates a successful empty result from a refusal, which has no value at all.
  ASSERT_TRUE(out.has_value());
  EXPECT_TRUE(out->empty());
}

TEST_P(Package, IgnoresTheVersion) {
  const Bytes input = triangle(3000);
  auto package = compress(input, options(), 1024);
  ASSERT_NE(package, nullptr);
  package->data[4] = 2;
  EXPECT_EQ(decompress_concurrent(*package, options()), input);
}

TEST_P(Package, WrongMagicIsReportedOnStandardError) {
  const Bytes input = triangle(3000);
  auto package = compress(input, options(), 1024);
  ASSERT_NE(package, nullptr);
  package->data[0] ^= 0x01;
  // Capture starts after compression, so the exact comparison below sees the decoder's output
  // alone.
  testing::internal::CaptureStderr();
  const auto out = decompress_concurrent(*package, options());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Invalid magic header\n");
  EXPECT_FALSE(out.has_value());
}

TEST_P(Package, ReleaseAcceptsNull) {
  free_compression_package(nullptr);
  // The temporary unique_ptr hands its package over to the call, so nothing is left here to
  // release.
  free_compression_package(compress(Bytes(10, 1), options(), 1024));
}

// Four 1 KiB segments that end as Zarvin (delta and RLE), gzip and stored segments.
class DamagedPackage : public EveryConfiguration {
 protected:
  void SetUp() override {
    input = concat({triangle(1024), sparse_noise(1024), text_like(1024), noise(1024), text_like(500)});
    auto package = compress_concurrent(input, 1024, false, options());
    ASSERT_NE(package, nullptr);
    types = package->segment_types;
    // The tests below edit table entries by fixed position, such as b[20] for the gzip segment, so
    // a change in how these inputs are coded must stop them here.
    ASSERT_EQ(types, (Bytes{SEGMENT_ZARVIN, SEGMENT_ZARVIN, SEGMENT_GZIP, SEGMENT_STORED, SEGMENT_GZIP}));
    sizes = package->segment_sizes;
    bytes = package->data;
    // The undamaged bytes have to decode, or a later refusal would prove nothing about the damage.
    ASSERT_EQ(decompress_concurrent(bytes, options()), input);
  }
  // Either the package is refused or the input comes back whole: never another buffer.
  void expect_refused_or_exact(const Bytes& damaged, const std::string& what) {
    // An exact result is accepted because some fields do not affect decoding, the version for one.
    const auto out = decompress_concurrent(damaged, options());
    if (out) {
      EXPECT_EQ(*out, input) << what;
    }
  }
  // Adds the sizes of the earlier segments to the end of the tables. With five segments, payload 0
  // starts at 18 + 25 = 43. The std::size_t start value also makes the sum run in that type.
  std::size_t payload_offset(std::size_t segment) const {
    return std::accumulate(sizes.begin(), sizes.begin() + segment, std::size_t{18 + 5 * sizes.size()});
  }

  Bytes input, types, bytes;
  std::vector<std::uint32_t> sizes;
};
ZARVIN_EVERY_CONFIGURATION(DamagedPackage);

TEST_P(DamagedPackage, EveryTruncationIsRefused) {
  // Starts at the empty span and stops one byte before the full length, which would decode.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(decompress_concurrent(std::span(bytes).first(n), options()).has_value()) << "cut to " << n;
  }
}

// Every single-bit flip in the bytes the format protects: not the stored payload, and not
// the OS byte of a Zarvin payload, which gzip's CRC does not cover either (a flipped mark
// turns a transformed payload into an unmarked one).
TEST_P(DamagedPackage, FlippedBitsNeverGiveAnotherBuffer) {
  // Indexed by position in the whole package, so the flip loop can test header, tables and
  // payloads alike.
  std::vector<bool> unprotected(bytes.size(), false);
  for (std::size_t s = 0; s < sizes.size(); ++s) {
    const std::size_t begin = payload_offset(s);
    if (types[s] == SEGMENT_STORED) std::fill(unprotected.begin() + begin, unprotected.begin() + begin + sizes[s], true);
    if (types[s] == SEGMENT_ZARVIN) unprotected[begin + kGzipOsOffset] = true;
  }
  testing::internal::CaptureStderr();  // magic flips report themselves
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (unprotected[i]) continue;
    for (int bit = 0; bit < 8; ++bit) {
      // A fresh copy each time keeps the damage to a single bit.
      Bytes damaged = bytes;
      damaged[i] ^= static_cast<std::uint8_t>(1u << bit);
      expect_refused_or_exact(damaged, "byte " + std::to_string(i) + " bit " + std::to_string(bit));
    }
  }
  // Ends the capture and drops the text; which flips print is not checked.
  testing::internal::GetCapturedStderr();
}

TEST_P(DamagedPackage, LiesInTheHeaderOrTablesAreRefused) {
  struct Lie {
    std::string name;
    void (*apply)(Bytes&);
  };
  // The offsets fit the five-segment fixture: types at 18 to 22, sizes from 23. Its input is 4596
  // bytes, so one byte more or less still needs five segments and the count alone cannot expose
  // it. A size of 4096 fills just four segments, against five table entries.
  const std::vector<Lie> lies = {
      {"original size + 1", [](Bytes& b) { store_le<std::uint64_t>(&b[6], load_le<std::uint64_t>(&b[6]) + 1); }},
      {"original size - 1", [](Bytes& b) { store_le<std::uint64_t>(&b[6], load_le<std::uint64_t>(&b[6]) - 1); }},
      {"original size of a fifth segment less", [](Bytes& b) { store_le<std::uint64_t>(&b[6], 4096); }},
      {"original size 2^63", [](Bytes& b) { store_le<std::uint64_t>(&b[6], std::uint64_t{1} << 63); }},
      {"segment size 0 KiB", [](Bytes& b) { store_le<std::uint16_t>(&b[14], 0); }},
      {"segment size 2 KiB", [](Bytes& b) { store_le<std::uint16_t>(&b[14], 2); }},
      {"one segment more", [](Bytes& b) { store_le<std::uint16_t>(&b[16], 6); }},
      {"one segment less", [](Bytes& b) { store_le<std::uint16_t>(&b[16], 4); }},
      {"first payload 1 byte longer", [](Bytes& b) { ++b[23]; }},
      {"first payload 1 byte shorter", [](Bytes& b) { --b[23]; }},
      {"last payload past the end", [](Bytes& b) { store_le<std::uint32_t>(&b[23 + 16], 0xFFFFFFFF); }},
      {"stored payload 1 byte shorter", [](Bytes& b) {
         --b[23 + 12];
         ++b[23 + 16];
       }},
      {"unknown type code", [](Bytes& b) { b[18] = 7; }},
      {"gzip segment said to be stored", [](Bytes& b) { b[20] = SEGMENT_STORED; }},
  };
  for (const Lie& lie : lies) {
    Bytes damaged = bytes;
    lie.apply(damaged);
    EXPECT_FALSE(decompress_concurrent(damaged, options()).has_value()) << lie.name;
  }
}

// Regression: a 218-byte package of empty gzip payloads once made the decoder reserve the
// 2.5 GiB it claimed. A claim beyond what a payload can restore is refused up front.
TEST_P(Package, ClaimsBeyondWhatThePayloadsRestoreAreRefused) {
  constexpr std::uint16_t kSegments = 40;
  constexpr std::uint16_t kSegmentKb = 65535;
  // 18 + 5 * 40 = 218 bytes. The size table stays zero, so each payload is empty.
  Bytes package(18 + 5 * kSegments, 0);
  store_le<std::uint32_t>(&package[0], kPackageMagic);
  store_le<std::uint16_t>(&package[4], 1);
  // The claim equals 40 full segments, 2684313600 bytes, so header and count agree with each
  // other. Widening the first factor matters, as the product does not fit a 32-bit int.
  store_le<std::uint64_t>(&package[6], std::uint64_t{kSegments} * kSegmentKb * 1024);
  store_le<std::uint16_t>(&package[14], kSegmentKb);
  store_le<std::uint16_t>(&package[16], kSegments);
  for (std::size_t type : {SEGMENT_GZIP, SEGMENT_ZARVIN}) {
    std::fill(package.begin() + 18, package.begin() + 18 + kSegments, static_cast<std::uint8_t>(type));
    EXPECT_FALSE(decompress_concurrent(package, options()).has_value()) << "type " << type;
  }
  // One real gzip member that cannot inflate to its 1 KiB segment.
  const Bytes tiny = {1, 2, 3};
  Bytes member(64);
  // The call returns the member's length, and the resize drops the unused room so that the size
  // entry below matches.
  member.resize(gzip_compress_internal(tiny, member));
  Bytes small(18 + 5, 0);
  store_le<std::uint32_t>(&small[0], kPackageMagic);
  // Size, segment size and count are consistent here, which leaves the three bytes the member
  // restores as the contradiction.
  store_le<std::uint64_t>(&small[6], 1024);
  store_le<std::uint16_t>(&small[14], 1);
  store_le<std::uint16_t>(&small[16], 1);
  small[18] = SEGMENT_GZIP;
  store_le<std::uint32_t>(&small[19], static_cast<std::uint32_t>(member.size()));
  small.insert(small.end(), member.begin(), member.end());
  EXPECT_FALSE(decompress_concurrent(small, options()).has_value());
}

// Code 3 is a second code for Zarvin payloads with the pattern stage, unknown elsewhere.
TEST_P(DamagedPackage, TypeThreeOnlyWithThePatternStage) {
  Bytes relabelled = bytes;
  // Only the first type code changes; its payload, which SetUp found to be a Zarvin one, stays as
  // it was.
  relabelled[18] = SEGMENT_ZARVIN_ALIAS;
  const auto out = decompress_concurrent(relabelled, options());
  if (options().pattern_stage) {
    EXPECT_EQ(out, input);
  } else {
    EXPECT_FALSE(out.has_value());
  }
}

}  // namespace
}  // namespace zarvin::test
