// The "ZRVN" container: exact bytes in both variants, round trips across data kinds and
// sizes, every decode failure, forged headers and the statistics report.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "compress/analysis.h"
#include "compress/container.h"
#include "compress/container_stats.h"
#include "compress/deflate_wrappers.h"
#include "compress/internal/container_header.h"
#include "compress/rle_format.h"
#include "compress/selection.h"

namespace zarvin {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The shared sample: long enough for RLE to shorten it, short enough to write out its whole
// container by hand. Most later tests forge their input from its container.
const Bytes kTenA(10, 0x41);
// Ten bytes 0x41 in the default variant from phase 0: RLE FF 41 0A, delta FF 42 C9, RLE FF FF 01 42 C9.
const Bytes kTenAContainer = {
    0x5A, 0x52, 0x56, 0x4E, 0x01, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x00,
    0x00, 0x00, 0x2A, 0x50, 0xE4, 0xBE, 0x74, 0x0D, 0x0B, 0x00, 0xFF, 0xFF, 0x01, 0x42, 0xC9,
};
// Offset of the phase field's low byte. The code fits in one byte and the three bytes after it are
// zero, so a test can change the phase by writing this byte alone.
constexpr std::size_t kPhaseByte = 20;

// Parses the header for the tests to inspect. A container that does not parse marks the test
// failed but still yields a zeroed header, because ASSERT macros cannot be used in a function that
// returns a value.
ZarvinHeader header_of(const Bytes& container) {
  const auto h = read_header(container);
  EXPECT_TRUE(h.has_value());
  return h.value_or(ZarvinHeader{});
}

// Returns a copy of the container with one header edit. The header is rewritten in place while
// payload and length stay as they were, which is how a test makes the two disagree. The edit is a
// plain function pointer, so lambdas passed here cannot capture; a test that needs a run-time
// value builds its header by hand.
Bytes with_header(Bytes container, void (*edit)(ZarvinHeader&)) {
  ZarvinHeader h = header_of(container);
  edit(h);
  write_header(h, container);
  return container;
}

// The phase recorded need not be the phase passed in: EMERGENCY goes in and code 1 comes out in
// the default variant, while PLUCK becomes LOCK in the baseline. Apart from that byte the two
// variants must agree, since they run the same chain on this input and both keep its 5-byte
// payload.
TEST(Container, TenBytesExactInBothVariants) {
  const auto by_default = zarvin_compress(kTenA, EMERGENCY, Variant::kDefault);
  ASSERT_TRUE(by_default);
  EXPECT_EQ(*by_default, kTenAContainer);

  Bytes baseline_want = kTenAContainer;
  baseline_want[kPhaseByte] = LOCK;
  const auto by_baseline = zarvin_compress(kTenA, PLUCK, Variant::kBaseline);
  ASSERT_TRUE(by_baseline);
  EXPECT_EQ(*by_baseline, baseline_want);

  for (const Bytes& c : {kTenAContainer, baseline_want}) {
    const auto back = zarvin_decompress(c);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, kTenA);
  }
}

// The smallest inputs sit on the edge of the fallback rule. A chain payload of 0 bytes for 0 input
// bytes is kept by default, but the baseline wants strictly smaller and stores instead, so the
// same empty input gets different strategy and pass codes.
TEST(Container, EmptyAndOneByteInputs) {
  struct Case {
    const char* name;
    Bytes data;
    Variant variant;
    std::uint32_t strategy, passes;
  };
  const Case cases[] = {
      {"empty, default: gzip chain of nothing is kept", {}, Variant::kDefault, GENTLE_STREAM, 3},
      {"empty, baseline: not smaller, stored", {}, Variant::kBaseline, NONACTION, 0},
      {"one byte: gzip fills its 2-byte capacity", {0x41}, Variant::kDefault, NONACTION, 0},
      {"one byte, baseline", {0x41}, Variant::kBaseline, NONACTION, 0},
      // RLE turns a lone 0xFF into a 3-byte token, past the 2-byte scratch: the chain is abandoned.
      {"0xFF overflows the RLE stage", {0xFF}, Variant::kDefault, NONACTION, 0},
      {"0xFF overflows, baseline", {0xFF}, Variant::kBaseline, NONACTION, 0},
  };
  for (const Case& c : cases) {
    const auto container = zarvin_compress(c.data, PLUCK, c.variant);
    ASSERT_TRUE(container) << c.name;
    // Holds for both outcomes: a stored payload is as long as the input, and the one chain kept
    // here has an empty payload for an empty input.
    EXPECT_EQ(container->size(), kZarvinHeaderSize + c.data.size()) << c.name;
    const ZarvinHeader h = header_of(*container);
    EXPECT_EQ(h.strategy, c.strategy) << c.name;
    EXPECT_EQ(h.passes, c.passes) << c.name;
    EXPECT_EQ(h.compressed_size, c.data.size()) << c.name;
    EXPECT_EQ(h.original_size, c.data.size()) << c.name;
    // The checksum of nothing is 0 and that of a single byte is the byte itself, so these cases
    // also pin its starting value.
    EXPECT_EQ(h.checksum, c.data.empty() ? 0u : c.data[0]) << c.name;
    const auto back = zarvin_decompress(*container);
    ASSERT_TRUE(back) << c.name;
    EXPECT_EQ(*back, c.data) << c.name;
  }
}

TEST(Container, ChainOutgrowingItsScratchIsStored) {
  // Steps -1, +2 from 0: correlated (flowing river), and the deltas are lone 0xFF bytes, so
  // the first RLE stage fills its 2 x len buffer exactly and the second would pass it by 2.
  Bytes data(200);
  // Gives 0, 255, 1, 0, 2, 1, 3 and so on, wrapping at 256. Its deltas are the first byte 0, then
  // 0xFF and 2 in turn: 100 lone 0xFF bytes at 3 bytes a token plus 100 single literals make 400,
  // exactly 2 x 200.
  for (std::size_t i = 1; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(data[i - 1] + (i % 2 ? -1 : 2));
  ASSERT_EQ(select_strategy(analyze_data(data, EMERGENCY, Variant::kDefault), Variant::kDefault), FLOWING_RIVER);
  const auto container = zarvin_compress(data, EMERGENCY, Variant::kDefault);
  ASSERT_TRUE(container);
  // The header must name what was done to the payload, not what was selected. The decoder picks
  // its chain from this field, so leaving FLOWING_RIVER here would make it run the chain backwards
  // over stored bytes.
  EXPECT_EQ(header_of(*container).strategy, NONACTION);
  EXPECT_EQ(container->size(), kZarvinHeaderSize + data.size());
  const auto back = zarvin_decompress(*container);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, data);
}

// The default variant tolerates a slightly longer payload, and the allowance scales with the
// input: 2 bytes over is kept for 100 bytes, yet 1 byte over is refused for 1 byte. The baseline
// keeps a payload only if it is strictly smaller, so equality at 100 or at 0 means stored.
TEST(Container, FallbackBoundary) {
  EXPECT_TRUE(keeps_chain_payload(102, 100, Variant::kDefault));
  EXPECT_FALSE(keeps_chain_payload(103, 100, Variant::kDefault));
  EXPECT_TRUE(keeps_chain_payload(0, 0, Variant::kDefault));
  EXPECT_FALSE(keeps_chain_payload(2, 1, Variant::kDefault));
  EXPECT_TRUE(keeps_chain_payload(99, 100, Variant::kBaseline));
  EXPECT_FALSE(keeps_chain_payload(100, 100, Variant::kBaseline));
  EXPECT_FALSE(keeps_chain_payload(0, 0, Variant::kBaseline));
}

// Builds n bytes of one of nine shapes, 0 to 8, the last being the default branch. Kinds 0, 4, 6
// and 8 draw from rand(), so their bytes depend on the caller's srand and on the order of calls;
// adding a call earlier in a test changes the data that follows.
Bytes make_kind(int kind, std::size_t n) {
  Bytes d(n);
  std::uint8_t walk = 128;
  for (std::size_t i = 0; i < n; ++i) {
    switch (kind) {
      case 0: d[i] = static_cast<std::uint8_t>(rand()); break;                       // noise
      case 1: d[i] = 0; break;                                                       // one run
      case 2: d[i] = static_cast<std::uint8_t>(i / 64); break;                       // staircase
      case 3: d[i] = static_cast<std::uint8_t>(0xAA + 0x11 * (i % 4)); break;        // short cycle
      case 4: walk = static_cast<std::uint8_t>(walk + rand() % 5 - 2); d[i] = walk; break;  // walk
      case 5: d[i] = i % 2 ? 0x00 : 0xFF; break;                                     // RLE worst case
      case 6: d[i] = static_cast<std::uint8_t>(rand() % 128); break;                 // 7-bit noise
      case 7: d[i] = i % 3 ? 0xFF : static_cast<std::uint8_t>(i); break;             // marker-heavy
      default: d[i] = static_cast<std::uint8_t>(i % 7 == 0 ? rand() : 0xFF - i / 300); break;
    }
  }
  return d;
}

TEST(Container, RoundTripsEveryKindSizeAndVariant) {
  srand(21);
  std::set<std::uint32_t> strategies_seen;
  for (int kind = 0; kind <= 8; ++kind) {
    // The sizes run from nothing through a few bytes, where tokens and headers outweigh any gain,
    // to 65537, one past what 16 bits can count.
    for (std::size_t n : {0u, 1u, 2u, 3u, 7u, 100u, 4096u, 65537u}) {
      const Bytes data = make_kind(kind, n);
      for (Variant v : {Variant::kDefault, Variant::kBaseline}) {
        const auto container = zarvin_compress(data, PLUCK, v);
        ASSERT_TRUE(container) << kind << " " << n;
        const ZarvinHeader h = header_of(*container);
        // Must stop the test on failure, because the next line uses the strategy as an index into
        // kChainPasses.
        ASSERT_LT(h.strategy, kStrategyCount);
        EXPECT_EQ(h.passes, kChainPasses[h.strategy]);
        EXPECT_EQ(container->size(), kZarvinHeaderSize + h.compressed_size);
        EXPECT_TRUE(h.strategy != NONACTION || h.compressed_size == n);
        strategies_seen.insert(h.strategy);
        const auto back = zarvin_decompress(*container);
        ASSERT_TRUE(back) << "kind " << kind << " size " << n << " strategy " << h.strategy;
        EXPECT_EQ(*back, data) << "kind " << kind << " size " << n;
      }
    }
  }
  // Proves the inputs reach every strategy. If a change to the selection rules makes this fail,
  // the round trips above may still pass but no longer cover some chain, and a new data kind is
  // needed.
  EXPECT_EQ(strategies_seen.size(), kStrategyCount);
}

TEST(Container, RefusesTwoGibibytesWithoutReading) {
  // An inaccessible mapping: any read of the input would fault.
  void* p = mmap(nullptr, kMaxInputSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  // The span is exactly kMaxInputSize long, so the limit itself is already refused; the largest
  // length accepted is one less.
  const std::span<const std::uint8_t> huge(static_cast<const std::uint8_t*>(p), kMaxInputSize);
  EXPECT_FALSE(zarvin_compress(huge, PLUCK, Variant::kDefault));
  EXPECT_FALSE(zarvin_compress(huge, PLUCK, Variant::kBaseline));
  munmap(p, kMaxInputSize);
}

TEST(Container, DecodeFailures) {
  struct Case {
    const char* name;
    Bytes container;
  };
  // One byte short of the 40-byte header.
  Bytes short_one(kTenAContainer.begin(), kTenAContainer.begin() + 39);
  Bytes bad_magic = kTenAContainer;
  bad_magic[0] ^= 1;
  Bytes bad_checksum = kTenAContainer;
  bad_checksum[32] ^= 1;
  Bytes cut_payload(kTenAContainer.begin(), kTenAContainer.end() - 1);
  const auto stored = zarvin_compress(make_kind(0, 100), PLUCK, Variant::kDefault);
  ASSERT_TRUE(stored);
  // The stored-length case below is only meaningful on a stored container, so the noise must
  // really have fallen back to NONACTION.
  ASSERT_EQ(header_of(*stored).strategy, NONACTION);
  std::vector<Case> cases = {
      {"39 bytes", short_one},
      {"empty", {}},
      {"wrong magic", bad_magic},
      {"payload runs past the container", cut_payload},
      {"compressed_size past the container",
       with_header(kTenAContainer, [](ZarvinHeader& h) { h.compressed_size = 6; })},
      {"stored length differs", with_header(*stored, [](ZarvinHeader& h) { h.original_size = 99; })},
      {"last stage does not fit", with_header(kTenAContainer, [](ZarvinHeader& h) { h.original_size = 9; })},
      {"restored length differs", with_header(kTenAContainer, [](ZarvinHeader& h) { h.original_size = 11; })},
      {"checksum differs", bad_checksum},
      {"gzip chain over RLE data", with_header(kTenAContainer, [](ZarvinHeader& h) { h.strategy = GENTLE_STREAM; })},
      {"unknown code decodes as gzip", with_header(kTenAContainer, [](ZarvinHeader& h) { h.strategy = 77; })},
  };
  // Five payload bytes with three masks give 15 more cases. No mask is zero, so each one really
  // changes its byte; whatever the chain then restores has to fail on a stage, the length or the
  // checksum.
  for (std::size_t at = kZarvinHeaderSize; at < kTenAContainer.size(); ++at) {
    for (std::uint8_t x : {0x01, 0x80, 0xFF}) {
      Bytes changed = kTenAContainer;
      changed[at] ^= x;
      cases.push_back({"payload byte changed", changed});
    }
  }
  for (const Case& c : cases) EXPECT_FALSE(zarvin_decompress(c.container)) << c.name;

  // The version field does not take part in the decision to decode: a container marked version 2
  // still restores. This pins that behaviour, so a decoder that starts checking versions will fail
  // here.
  const Bytes version_two = with_header(kTenAContainer, [](ZarvinHeader& h) { h.version = 2; });
  const auto back = zarvin_decompress(version_two);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, kTenA);
}

TEST(Container, MutatedContainersNeverMisbehave) {
  // Containers of every strategy with random header and payload bytes changed: decoding
  // fails or returns exactly original_size bytes, and never touches memory outside its
  // buffers (checked under AddressSanitizer).
  srand(77);
  std::vector<Bytes> seeds;
  for (int kind : {0, 1, 2, 3, 6}) {
    for (Variant v : {Variant::kDefault, Variant::kBaseline}) {
      const auto c = zarvin_compress(make_kind(kind, 3000), PLUCK, v);
      ASSERT_TRUE(c);
      seeds.push_back(*c);
    }
  }
  // Ten seeds, five kinds in two variants, get 300 rounds each.
  for (int round = 0; round < 3000; ++round) {
    Bytes c = seeds[static_cast<std::size_t>(round) % seeds.size()];
    const int edits = 1 + rand() % 4;
    for (int e = 0; e < edits; ++e) {
      // One edit in three is aimed at the header. With uniform offsets alone, 40 header bytes in a
      // stored container of 3040 would be hit only about once in 76 edits.
      const std::size_t at = rand() % 3 == 0 ? static_cast<std::size_t>(rand()) % kZarvinHeaderSize
                                             : static_cast<std::size_t>(rand()) % c.size();
      c[at] = static_cast<std::uint8_t>(rand());
    }
    // One round in eight also cuts the container to a random shorter length, possibly 0, so
    // truncation is tried together with damaged fields.
    if (rand() % 8 == 0) c.resize(static_cast<std::size_t>(rand()) % c.size());
    const auto out = zarvin_decompress(c);
    if (out) {
      const auto h = read_header(c);
      ASSERT_TRUE(h);
      // Compared with the header as mutated, not with the seed's data: an edit may have changed
      // the size field itself, so the length it claims is the only promise left to test.
      EXPECT_EQ(out->size(), h->original_size);
    }
  }
}

// Covers the five known strategies and one unknown code. With a 5-byte payload even the most
// expansive chain restores at most 5 x 1032 x 85 = 438600 bytes, far below the smallest size
// claimed here, 2^40.
TEST(Container, ForgedSizesAreRefusedBeforeAllocating) {
  // Under AddressSanitizer an attempt to allocate these sizes would abort the test.
  for (std::uint32_t strategy : {0u, 1u, 2u, 3u, 4u, 9u}) {
    for (std::uint64_t size : {std::uint64_t{1} << 62, ~std::uint64_t{0}, std::uint64_t{1} << 40}) {
      ZarvinHeader h = header_of(kTenAContainer);
      h.strategy = strategy;
      h.original_size = size;
      Bytes forged = kTenAContainer;
      write_header(h, forged);
      EXPECT_FALSE(zarvin_decompress(forged)) << strategy << " " << size;
    }
  }
  // The bound is what each chain can restore from the payload: 85x per RLE stage, 1032x per inflate.
  EXPECT_EQ(max_restored_size(NONACTION, 5), 5u);
  // An RLE token is 3 bytes with a one-byte count, so it restores at most 255 bytes: 255 / 3 = 85.
  // Two RLE stages multiply, giving 5 x 85 x 85 = 36125.
  EXPECT_EQ(max_restored_size(FLOWING_RIVER, 5), 5u * 85 * 85);
  EXPECT_EQ(max_restored_size(REPEATED_WAVES, 5), 5u * 85 * 85);
  EXPECT_EQ(max_restored_size(GENTLE_STREAM, 5), 5u * 1032 * 85);
  EXPECT_EQ(max_restored_size(BALANCED_PATH, 5), 5u * 1032);
  // An unknown code has the same bound as a single inflate, matching the decoder, which treats
  // such codes as gzip.
  EXPECT_EQ(max_restored_size(200, 5), 5u * 1032);
  // The largest payload a 32-bit size can state. The product needs more than 32 bits, so this
  // fails if the bound is computed in a narrower type.
  EXPECT_EQ(max_restored_size(GENTLE_STREAM, 0xFFFFFFFFu), 0xFFFFFFFFull * 1032 * 85);
}

// Each refusal of the capped decoder names its rule, and the size rules fire before any
// decoding. Regression: a claim above the encoder's own input limit was decoded (and its
// buffers allocated) before it was refused.
TEST(Container, CappedDecoderGivesItsReason) {
  struct Case {
    const char* name;
    Bytes container;
    std::uint64_t cap;
    StatusCode code;
  };
  // Puts a chosen size and strategy on the ten-byte container. It captures nothing but takes its
  // values as parameters, which with_header's edit function cannot receive.
  const auto claim = [](std::uint64_t size, std::uint32_t strategy = REPEATED_WAVES) {
    ZarvinHeader h = header_of(kTenAContainer);
    h.original_size = size;
    h.strategy = strategy;
    Bytes c = kTenAContainer;
    write_header(h, c);
    return c;
  };
  Bytes bad_checksum = kTenAContainer;
  bad_checksum[32] ^= 1;
  // 5 x 85 x 85 = 36125, the last claim that passes the size rules. At 36126 the answer is
  // kTruncated without decoding; at 36125 the chain runs, restores 10 bytes and the mismatch is
  // kCorrupt.
  const std::uint64_t most = max_restored_size(REPEATED_WAVES, 5);
  // The codes also fix the order of the rules: a claim at the encoder's limit exceeds what 5 bytes
  // can restore as well, yet must report kTooLarge. The caller's cap is inclusive, so 10 bytes
  // pass a cap of 10 and fail a cap of 9. A cap of ~0ull means no cap.
  const Case cases[] = {
      {"39 bytes", Bytes(kTenAContainer.begin(), kTenAContainer.begin() + 39), ~0ull, StatusCode::kTruncated},
      {"payload cut", Bytes(kTenAContainer.begin(), kTenAContainer.end() - 1), ~0ull, StatusCode::kTruncated},
      {"wrong magic", with_header(kTenAContainer, [](ZarvinHeader& h) { h.magic ^= 1; }), ~0ull,
       StatusCode::kCorrupt},
      {"claim at the encoder's limit", claim(kMaxInputSize, GENTLE_STREAM), ~0ull, StatusCode::kTooLarge},
      {"claim at the encoder's limit, stored", claim(kMaxInputSize, NONACTION), ~0ull, StatusCode::kTooLarge},
      {"claim just below the limit, beyond the payload", claim(kMaxInputSize - 1), ~0ull, StatusCode::kTruncated},
      {"claim beyond what the payload restores", claim(most + 1), ~0ull, StatusCode::kTruncated},
      {"claim the payload could restore, wrong", claim(most), ~0ull, StatusCode::kCorrupt},
      {"restored length differs", claim(11), ~0ull, StatusCode::kCorrupt},
      {"checksum differs", bad_checksum, ~0ull, StatusCode::kCorrupt},
      {"above the caller's cap", kTenAContainer, 9, StatusCode::kTooLarge},
      {"at the caller's cap", kTenAContainer, 10, StatusCode::kOk},
  };
  for (const Case& c : cases) {
    const auto r = zarvin_decompress_capped(c.container, c.cap);
    // A case with a real cap holds a valid container, so the uncapped decoder must accept it even
    // where the capped one refuses.
    EXPECT_EQ(r.status().code(), c.code) << c.name << ": " << r.status().message();
    // Without a cap of its own, zarvin_decompress refuses exactly the others.
    EXPECT_EQ(zarvin_decompress(c.container).has_value(), c.code == StatusCode::kOk || c.cap != ~0ull) << c.name;
    if (r) {
      EXPECT_EQ(*r, kTenA) << c.name;
    }
  }
}

TEST(Container, ExpansionBoundsHoldForRealStreams) {
  // A long zero run is close to deflate's best case; it must stay within the bound.
  const Bytes zeros(4u << 20, 0);
  Bytes packed(zeros.size());
  // gzip_compress writes into packed and returns the length used; the buffer is then cut to that
  // length so the ratios below use the real stream size.
  packed.resize(gzip_compress(zeros, packed));
  // Deflate's longest match is 258 bytes and costs at least 2 bits, one for the length and one for
  // the distance, hence 258 x 8 / 2 = 1032 bytes per byte.
  EXPECT_LE(zeros.size(), packed.size() * kInflateMaxExpansion);
  EXPECT_GT(zeros.size(), packed.size() * 1000);  // and the bound is close to what inflate reaches
  EXPECT_EQ(kMaxExpansion, 85u);
}

// Returns what zarvin_print_stats writes to stdout. The capture has to begin before the call and
// be collected after it, or the text goes to the test log instead.
std::string report_of(std::size_t data_size, const Bytes& container) {
  testing::internal::CaptureStdout();
  zarvin_print_stats(data_size, container);
  return testing::internal::GetCapturedStdout();
}

TEST(ContainerStats, Report) {
  // The sizes are the length passed in and the whole container, header included: 40 + 5 = 45. That
  // gives 10 / 45 = 0.22 and 1 - 45 / 10 = -350%.
  EXPECT_EQ(report_of(10, kTenAContainer),
            "Zarvin Compression Statistics:\n"
            "  Original size: 10 bytes\n"
            "  Compressed size: 45 bytes\n"
            "  Compression ratio: 0.22:1\n"
            "  Space savings: -350.0%\n"
            "  Strategy: Repeated Waves\n"
            "  Phase: Pluck (K/γ=1000:1)\n"
            "  Passes: 3\n");
  const auto empty = zarvin_compress({}, EMERGENCY, Variant::kDefault);
  ASSERT_TRUE(empty);
  // With an original size of 0 the savings divide 40 by zero in floating point, so the report
  // shows -inf rather than failing. The phase stays at Emergency here, unlike in the ten-byte
  // container.
  EXPECT_EQ(report_of(0, *empty),
            "Zarvin Compression Statistics:\n"
            "  Original size: 0 bytes\n"
            "  Compressed size: 40 bytes\n"
            "  Compression ratio: 0.00:1\n"
            "  Space savings: -inf%\n"
            "  Strategy: Gentle Stream\n"
            "  Phase: Emergency (K/γ=12:1)\n"
            "  Passes: 3\n");
}

TEST(ContainerStats, CodesOutsideTheTables) {
  // Strategy 5 is the first code past the known ones, and the phase is the largest 32-bit value,
  // which would turn negative in a signed comparison. Passes still prints 3, so it is read from
  // the header and not looked up by strategy.
  const Bytes forged = with_header(kTenAContainer, [](ZarvinHeader& h) {
    h.strategy = 5;
    h.phase = 0xFFFFFFFFu;
  });
  const std::string r = report_of(10, forged);
  EXPECT_NE(r.find("  Strategy: Unknown\n  Phase: Unknown\n  Passes: 3\n"), std::string::npos) << r;
  // Twelve bytes cannot hold a header, so all three fields are unknown. The zeros must not be read
  // as codes, since phase 0 would print as Emergency.
  const std::string s = report_of(10, Bytes(12, 0));
  EXPECT_NE(s.find("  Strategy: Unknown\n  Phase: Unknown\n  Passes: Unknown\n"), std::string::npos) << s;
}

}  // namespace
}  // namespace zarvin
