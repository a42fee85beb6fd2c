// The pooled package engine: the same package for every pool size and the programs' bytes
// with the zlib engine, libdeflate at every level, and a decoder that says why it refuses.
// These start threads (ThreadSanitizer runs them).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "common/little_endian.h"
#include "compress/deflate_wrappers.h"
#include "orchestrator/driver.h"
#include "orchestrator/package.h"
#include "orchestrator/package_codec.h"
#include "orchestrator/segment_codec.h"
#include "tests/orchestrator/configurations.h"
#include "tests/orchestrator/fixtures.h"

namespace zarvin::test {
namespace {

constexpr std::size_t kSegment = 64 * 1024;
constexpr std::uint64_t kNoCap = UINT64_MAX;

class PackageCodec : public EveryConfiguration {};
ZARVIN_EVERY_CONFIGURATION(PackageCodec);

// Every outcome of both workers, a plain segment of 220 values (entropy just below the
// raw-copy threshold, its member near the 98 % line), and a last segment of 5 bytes that
// no member fits.
const Bytes& mixed() {
  static const Bytes data = concat({staircase(kSegment), noise(kSegment), text_like(kSegment), sparse_noise(kSegment),
                                    stepped_ramp(kSegment), triangle(kSegment), high_bytes(kSegment / 2),
                                    text_like(kSegment / 2), noise(kSegment, 17, 220), Bytes(3 * kSegment, 0),
                                    Bytes(5, 9)});
  return data;
}

// The package built by the rules from both workers run in full, each segment on its own:
// what the pooled engine and the driver, which deflate a plain outcome only once, must give.
Bytes package_by_the_rules(const Bytes& input) {
  const std::size_t n = (input.size() + kSegment - 1) / kSegment;
  Bytes package(package_tables_end(n));
  std::vector<std::uint8_t> types;
  std::vector<std::uint32_t> sizes;
  for (std::size_t i = 0; i < n; ++i) {
    const std::span<const std::uint8_t> segment =
        std::span(input).subspan(i * kSegment, std::min(kSegment, input.size() - i * kSegment));
    Bytes z(2 * segment.size());
    Bytes g(2 * segment.size());
    z.resize(zarvin_compress_segment(segment, z, EveryConfiguration::options()));
    g.resize(gzip_compress_internal(segment, g));
    const SegmentVerdict v = judge_segment(z.size(), g.size(), segment.size());
    const std::span<const std::uint8_t> payload = v.stored ? segment : std::span<const std::uint8_t>(v.zarvin_won ? z : g);
    types.push_back(v.type);
    sizes.push_back(static_cast<std::uint32_t>(payload.size()));
    package.insert(package.end(), payload.begin(), payload.end());
  }
  PackageHeader header;
  header.original_size = input.size();
  header.segment_size_kb = kSegment / 1024;
  header.num_segments = static_cast<std::uint16_t>(n);
  write_package_header(header, package);
  write_segment_tables(types, sizes, package);
  return package;
}

// encode_package with the running test's segment options.
Bytes encode(const Bytes& input, PackageOptions options, ThreadPool* pool) {
  options.segments = EveryConfiguration::options();
  Result<Bytes> package = encode_package(input, kSegment, options, pool);
  EXPECT_TRUE(package.ok()) << package.status().message();
  return package.ok() ? std::move(package).value() : Bytes{};
}

TEST_P(PackageCodec, SamePackageForEveryPoolSize) {
  const Bytes& input = mixed();
  const auto programs = compress_concurrent(input, kSegment, false, options());
  ASSERT_NE(programs, nullptr);
  EXPECT_EQ(programs->data, package_by_the_rules(input));
  for (const PackageOptions deflate : {PackageOptions{}, PackageOptions{DeflateEngine::kLibdeflate, 6}}) {
    SCOPED_TRACE(deflate.engine == DeflateEngine::kZlibExact ? "zlib" : "libdeflate 6");
    const Bytes serial = encode(input, deflate, nullptr);
    if (deflate.engine == DeflateEngine::kZlibExact) {
      EXPECT_EQ(serial, programs->data);
    }
    for (const unsigned threads : {1u, 2u, 3u, 8u}) {
      ThreadPool pool(threads);
      EXPECT_EQ(encode(input, deflate, &pool), serial) << threads << " threads";
      const Result<Bytes> decoded = decode_package(serial, kNoCap, &pool, options());
      ASSERT_TRUE(decoded.ok()) << decoded.status().message();
      EXPECT_EQ(*decoded, input) << threads << " threads";
      Bytes reused(input.size(), 0xAA);
      EXPECT_TRUE(decode_package_into(serial, reused, &pool, options()).ok());
      EXPECT_EQ(reused, input) << threads << " threads";
    }
    EXPECT_EQ(decompress_concurrent(serial, options()), input);
  }
}

// The stream engine compresses several chunks at once on one pool.
TEST_P(PackageCodec, CallersSharingOnePoolGetTheirOwnPackages) {
  const Bytes& input = mixed();
  const Bytes expected = encode(input, {}, nullptr);
  ThreadPool pool(4);
  std::vector<Bytes> got(3);
  std::vector<std::thread> callers;
  for (Bytes& out : got) callers.emplace_back([&] { out = encode(input, {}, &pool); });
  for (std::thread& t : callers) t.join();
  for (const Bytes& out : got) EXPECT_EQ(out, expected);
}

TEST_P(PackageCodec, LibdeflateRoundTripsAtEveryLevel) {
  const Bytes input = concat({text_like(kSegment), stepped_ramp(kSegment), noise(1000)});
  ThreadPool pool(3);
  const std::size_t zlib_size = encode(input, {}, nullptr).size();
  for (int level = 1; level <= 12; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    const Bytes package = encode(input, {DeflateEngine::kLibdeflate, level}, &pool);
    EXPECT_EQ(decode_package(package, kNoCap, &pool, options()).value(), input);
    EXPECT_EQ(decompress_concurrent(package, options()), input);  // zlib reads libdeflate's members
    if (level == 12) {
      EXPECT_LT(package.size(), zlib_size);
    }
  }
}

TEST_P(PackageCodec, RefusesWhatItCannotCut) {
  const Bytes input(3000, 1);
  struct Case {
    const char* name;
    std::size_t segment;
    PackageOptions options;
  };
  const std::vector<Case> cases = {
      {"level 0", kSegment, {DeflateEngine::kLibdeflate, 0}},
      {"level 13", kSegment, {DeflateEngine::kLibdeflate, 13}},
      {"segment not a multiple of 1 KiB", 1500, {}},
      {"segment of 0", 0, {}},
      {"too many segments", 1024, {}},
      {"pattern stage with single entropy", kSegment, {DeflateEngine::kZlibExact, 9, {EntropyPrecision::kFloat32, true}}},
  };
  const Bytes big(1024 * 65536, 0);
  for (const Case& c : cases) {
    const Bytes& data = std::string(c.name) == "too many segments" ? big : input;
    const Result<Bytes> r = encode_package(data, c.segment, c.options, nullptr);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.status().code(), StatusCode::kInvalidArgument) << c.name;
  }
  // The zlib engine has one level and ignores the field.
  EXPECT_TRUE(encode_package(input, kSegment, {DeflateEngine::kZlibExact, 0}, nullptr).ok());
}

// A package of one segment of `segment_kb` KiB claiming `original` bytes, with one payload.
Bytes one_segment_package(std::uint8_t type, const Bytes& payload, std::uint64_t original, std::uint16_t segment_kb) {
  Bytes p(18 + 5 + payload.size(), 0);
  store_le<std::uint32_t>(&p[0], kPackageMagic);
  store_le<std::uint16_t>(&p[4], 1);
  store_le<std::uint64_t>(&p[6], original);
  store_le<std::uint16_t>(&p[14], segment_kb);
  store_le<std::uint16_t>(&p[16], 1);
  p[18] = type;
  store_le<std::uint32_t>(&p[19], static_cast<std::uint32_t>(payload.size()));
  std::copy(payload.begin(), payload.end(), p.begin() + 18 + 5);
  return p;
}

TEST_P(PackageCodec, DecoderSaysWhyItRefuses) {
  const Bytes input = concat({text_like(kSegment), noise(kSegment), text_like(1000)});
  const Bytes good = encode(input, {}, nullptr);
  ASSERT_EQ(good[18], SEGMENT_GZIP);
  ASSERT_EQ(good[19], SEGMENT_STORED);
  const std::size_t first_payload = package_tables_end(3);
  Bytes corrupt_member = good;
  corrupt_member[first_payload + 100] ^= 0x40;
  Bytes forged_size = good;
  store_le<std::uint64_t>(&forged_size[6], input.size() + 1);
  Bytes bad_magic = good;
  bad_magic[0] ^= 1;
  Bytes trailing = good;
  trailing.push_back(0);
  const Bytes junk = noise(1024, 3);
  const Bytes junk_package = one_segment_package(SEGMENT_ZARVIN, junk, 65535 * 1024, 65535);

  struct Case {
    const char* name;
    Bytes package;
    std::uint64_t cap;
    StatusCode code;
  };
  const std::vector<Case> cases = {
      {"header cut", Bytes(good.begin(), good.begin() + 17), kNoCap, StatusCode::kTruncated},
      {"tables cut", Bytes(good.begin(), good.begin() + 30), kNoCap, StatusCode::kTruncated},
      {"last payload cut", Bytes(good.begin(), good.end() - 1), kNoCap, StatusCode::kTruncated},
      {"wrong magic", bad_magic, kNoCap, StatusCode::kCorrupt},
      {"over the cap", good, input.size() - 1, StatusCode::kTooLarge},
      {"forged original size", forged_size, kNoCap, StatusCode::kCorrupt},
      {"damaged member", corrupt_member, kNoCap, StatusCode::kCorrupt},
      {"bytes after the payloads", trailing, kNoCap, StatusCode::kCorrupt},
      {"1 KiB of junk for 64 MiB", junk_package, kNoCap, StatusCode::kCorrupt},
  };
  ThreadPool pool(2);
  for (const Case& c : cases) {
    const Result<Bytes> r = decode_package(c.package, c.cap, &pool, options());
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.status().code(), c.code) << c.name << ": " << r.status().message();
  }
  EXPECT_EQ(decode_package(good, input.size(), &pool, options()).value(), input);  // a cap of exactly the size
  Bytes wrong_size(input.size() + 1);
  EXPECT_EQ(decode_package_into(good, wrong_size, &pool, options()).code(), StatusCode::kInvalidArgument);
  Bytes short_buffer(input.size() - 1);
  EXPECT_EQ(decode_package_into(good, short_buffer, &pool, options()).code(), StatusCode::kTooLarge);
}

// Junk that is no gzip member restores only itself: refused by the tables, before the
// output or any scratch is sized for the claim.
TEST_P(PackageCodec, JunkClaimIsRefusedBeforeAnyAllocation) {
  const Bytes junk = noise(1024, 3);
  const Bytes package = one_segment_package(SEGMENT_ZARVIN, junk, 65535 * 1024, 65535);
  const Result<PackageLayout> layout = read_package_layout(package, kNoCap, options());
  ASSERT_FALSE(layout.ok());
  EXPECT_EQ(layout.status().message(), "segment 0: claims more than its payload can restore");
  // Its own length it does restore: the bytes stand for themselves.
  const Bytes honest = one_segment_package(SEGMENT_ZARVIN, junk, 1024, 1);
  EXPECT_EQ(decode_package(honest, kNoCap, nullptr, options()).value(), junk);
}

// 83 seven-byte records standing for 65,535 KiB each honestly decode to 5.57 GB: a cap
// refuses them before the output is sized (with the pattern stage; elsewhere code 1 payloads of 7
// bytes restore only themselves and are refused by the tables).
TEST_P(PackageCodec, CapRefusesAnHonestHugePackageUpFront) {
  constexpr std::uint16_t kSegments = 83;
  constexpr std::uint64_t kSegmentBytes = 65535 * 1024;
  Bytes p(package_tables_end(kSegments), 0);
  store_le<std::uint32_t>(&p[0], kPackageMagic);
  store_le<std::uint16_t>(&p[4], 1);
  store_le<std::uint64_t>(&p[6], kSegments * kSegmentBytes);
  store_le<std::uint16_t>(&p[14], 65535);
  store_le<std::uint16_t>(&p[16], kSegments);
  const Bytes record = {0x01, 0x00, 0x07, 0x00, 0xFC, 0xFF, 0x03};  // linear, length 65,535 KiB
  for (std::size_t i = 0; i < kSegments; ++i) {
    p[18 + i] = SEGMENT_ZARVIN;
    store_le<std::uint32_t>(&p[package_sizes_offset(kSegments) + 4 * i], 7);
    p.insert(p.end(), record.begin(), record.end());
  }
  ASSERT_EQ(p.size(), 1014u);
  constexpr std::uint64_t kCap = std::uint64_t{1} << 30;
  const Result<Bytes> pooled = decode_package(p, kCap, nullptr, options());
  const Result<Bytes> programs = decompress_concurrent(p, kCap, options());
  for (const Result<Bytes>* r : {&pooled, &programs}) {
    ASSERT_FALSE(r->ok());
    EXPECT_EQ(r->status().code(), StatusCode::kTooLarge);
  }
  // Without the pattern stage the records are not records: refused by the tables.
  if (!options().pattern_stage) {
    EXPECT_EQ(decode_package(p, kNoCap, nullptr, options()).status().code(), StatusCode::kCorrupt);
  }
}

}  // namespace
}  // namespace zarvin::test
