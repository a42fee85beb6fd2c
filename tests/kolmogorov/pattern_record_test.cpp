// Pattern records: the worked vectors byte for byte, their expansion, and every refusal of
// the builders and of decompress_pattern.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <string>
#include <utility>

#include "kolmogorov/analysis_gmp.h"
#include "kolmogorov/pattern_record.h"
#include "tests/kolmogorov/sequences.h"

namespace zarvin {
namespace {

using test::Bytes;
using Builder = std::size_t (*)(std::span<const std::uint8_t>, std::span<std::uint8_t>) noexcept;

// Runs a builder on a full-size buffer and cuts it to the returned size, so a refusal (0) comes
// back as an empty vector. The 0xEE fill makes a byte that was counted but not written show up in
// a comparison.
Bytes build(Builder builder, const Bytes& data) {
  Bytes out(kMaxPatternRecordSize, 0xEE);
  out.resize(builder(data, out));
  return out;
}

// Expands into exactly `capacity` bytes and cuts to the count returned: a refused record gives an
// empty vector, and a record longer than the capacity gives its opening bytes.
Bytes expand(const Bytes& record, std::size_t capacity) {
  Bytes out(capacity);
  out.resize(decompress_pattern(record, out));
  return out;
}

TEST(PatternRecord, WorkedVectors) {
  struct Case {
    std::string name;
    Builder builder;
    Bytes data;
    Bytes record;
  };
  // Types 1 and 3 take 7 bytes: the type, two parameters (start and step, or the first two terms)
  // and the length in little-endian order, so 10000 = 0x2710 is stored as 10 27 00 00. Type 4
  // stores the period, one whole cycle and then the length. Steps are modulo 256: from 3, step
  // 0xFB gives 254 and then 249.
  const std::vector<Case> cases = {
      {"linear", compress_linear_pattern, test::linear(10000), {0x01, 0x00, 0x07, 0x10, 0x27, 0x00, 0x00}},
      {"Fibonacci", compress_recursive_pattern, test::fibonacci(10000), {0x03, 0x01, 0x01, 0x10, 0x27, 0x00, 0x00}},
      {"cycle of 8", compress_modular_pattern, test::cycle8(10000),
       {0x04, 0x08, 0x01, 0x02, 0x03, 0x05, 0x08, 0x0D, 0x15, 0x22, 0x10, 0x27, 0x00, 0x00}},
      {"83 equal bytes", compress_modular_pattern, Bytes(83, 0xA5), {0x04, 0x02, 0xA5, 0xA5, 0x53, 0x00, 0x00, 0x00}},
      {"constant, step 0", compress_linear_pattern, Bytes(30, 0x42), {0x01, 0x42, 0x00, 0x1E, 0x00, 0x00, 0x00}},
      {"linear, wrapping step", compress_linear_pattern, test::linear(300, 251, 3), {0x01, 0x03, 0xFB, 0x2C, 0x01, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes record = build(c.builder, c.data);
    EXPECT_EQ(record, c.record);
    EXPECT_EQ(expand(record, c.data.size()), c.data);
  }
}

// The builder a verdict names, and none for the verdicts without a record.
TEST(PatternRecord, BuildPatternRecordDispatchesOnTheType) {
  const Bytes linear = test::linear(1000), fibonacci = test::fibonacci(1000), cycle = test::cycle8(1000);
  Bytes out(kMaxPatternRecordSize);
  out.resize(build_pattern_record(linear, PATTERN_LINEAR, out));
  EXPECT_EQ(out, build(compress_linear_pattern, linear));
  // The resize above cut the buffer to the record's size. It has to be full size again before the
  // next build, as the period-8 record needs 2 + 8 + 4 = 14 bytes and this one only 7.
  out.assign(kMaxPatternRecordSize, 0);
  out.resize(build_pattern_record(fibonacci, PATTERN_RECURSIVE, out));
  EXPECT_EQ(out, build(compress_recursive_pattern, fibonacci));
  out.assign(kMaxPatternRecordSize, 0);
  out.resize(build_pattern_record(cycle, PATTERN_MODULAR, out));
  EXPECT_EQ(out, build(compress_modular_pattern, cycle));
  // The data is linear and could be recorded, so the 0 comes from the type alone. The value 9
  // stands for a type outside the named ones.
  for (PatternType none : {PATTERN_NONE, PATTERN_POLYNOMIAL, static_cast<PatternType>(9)}) {
    Bytes untouched(kMaxPatternRecordSize, 0xEE);
    EXPECT_EQ(build_pattern_record(linear, none, untouched), 0u);
    EXPECT_EQ(untouched, Bytes(kMaxPatternRecordSize, 0xEE));
  }
}

// With no second byte to read, the step or second term is stored as 0. The length of 1 keeps that
// filler out of the expansion, even with room for 10 bytes.
TEST(PatternRecord, OneByteInput) {
  EXPECT_EQ(build(compress_linear_pattern, {0x09}), (Bytes{0x01, 0x09, 0x00, 0x01, 0x00, 0x00, 0x00}));
  EXPECT_EQ(build(compress_recursive_pattern, {0x09}), (Bytes{0x03, 0x09, 0x00, 0x01, 0x00, 0x00, 0x00}));
  EXPECT_EQ(expand({0x03, 0x09, 0x00, 0x01, 0x00, 0x00, 0x00}, 10), Bytes{0x09});
}

TEST(PatternRecord, ModularBuilderNeedsMoreThan80Matches) {
  // With equal bytes every comparison matches, so the length decides: period 2 compares 82 - 2 =
  // 80 pairs, one too few, and longer periods compare fewer still. At 83 bytes period 2 reaches
  // 81.
  EXPECT_TRUE(build(compress_modular_pattern, Bytes(82, 0xA5)).empty());
  EXPECT_EQ(build(compress_modular_pattern, Bytes(83, 0xA5)).size(), 8u);
  EXPECT_TRUE(build(compress_modular_pattern, test::random_bytes(10000)).empty());
  // The builder takes the first period over 80 matches, not the detector's best one: with a
  // 7 every 12 bytes, period 2 has 81 matches and period 12 has 88. The record then carries
  // period 2 and does not regenerate its input.
  Bytes sparse(1000, 1);
  // In the first 100 bytes, period 2 has 98 pairs. Nine of them start at a 7 and eight end at one,
  // which leaves 98 - 17 = 81 matches, just enough for the builder to stop there.
  for (std::size_t i = 0; i < sparse.size(); i += 12) sparse[i] = 7;
  const Bytes record = build(compress_modular_pattern, sparse);
  EXPECT_EQ(record, (Bytes{0x04, 0x02, 7, 1, 0xE8, 0x03, 0x00, 0x00}));
  // The expansion alternates 7 and 1, so it already differs at index 2, where the input holds a 1.
  EXPECT_NE(expand(record, sparse.size()), sparse);
}

TEST(PatternRecord, BuildersRefuseWhatTheyCannotRecord) {
  Bytes out(kMaxPatternRecordSize, 0xEE);
  const Bytes untouched = out;
  EXPECT_EQ(compress_linear_pattern({}, out), 0u);
  EXPECT_EQ(compress_recursive_pattern({}, out), 0u);
  EXPECT_EQ(compress_modular_pattern({}, out), 0u);
  const Bytes data = test::cycle8(1000);
  // Each span is one byte short of its record: 6 of 7 for the linear and recursive layouts, 13 of
  // 14 for a cycle of 8.
  EXPECT_EQ(compress_linear_pattern(data, std::span(out).first(6)), 0u);
  EXPECT_EQ(compress_recursive_pattern(data, std::span(out).first(6)), 0u);
  EXPECT_EQ(compress_modular_pattern(data, std::span(out).first(13)), 0u);
  // A refusal must leave the output alone; not even the type byte may be written.
  EXPECT_EQ(out, untouched);
}

// A zero-filled, read-only mapping large enough to stand for inputs of 4 GiB; pages are
// only touched where a builder reads.
class HugeZeros {
 public:
  // MAP_NORESERVE asks for address space without reserving swap for 4 GiB, and PROT_READ turns a
  // stray write into a fault.
  HugeZeros() : p_(mmap(nullptr, kSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {}
  ~HugeZeros() {
    // mmap reports failure as MAP_FAILED, not as a null pointer, so there is a mapping to release
    // only when ok() holds.
    if (ok()) munmap(p_, kSize);
  }
  bool ok() const { return p_ != MAP_FAILED; }
  // Does no checking: call it only when ok() holds, with n no larger than kSize.
  std::span<const std::uint8_t> first(std::uint64_t n) const { return {static_cast<const std::uint8_t*>(p_), n}; }

 private:
  static constexpr std::size_t kSize = std::size_t{1} << 32;
  void* p_;
};

TEST(PatternRecord, BuildersRefuseInputsOf4GiB) {
  HugeZeros zeros;
  // A limited address space is a property of the machine, so the test is skipped there and does
  // not fail.
  if (!zeros.ok()) GTEST_SKIP() << "no 4 GiB address range";
  Bytes out(kMaxPatternRecordSize, 0xEE);
  const Bytes untouched = out;
  // At 2^32 bytes the length no longer fits its field; its low 32 bits are all zero, so a
  // truncated value would read as an empty expansion.
  const auto too_long = zeros.first(kPatternInputLimit);
  EXPECT_EQ(compress_linear_pattern(too_long, out), 0u);
  EXPECT_EQ(compress_recursive_pattern(too_long, out), 0u);
  EXPECT_EQ(compress_modular_pattern(too_long, out), 0u);
  EXPECT_EQ(out, untouched);
  // One byte less still fits the 32-bit length field.
  const auto longest = zeros.first(kPatternInputLimit - 1);
  ASSERT_EQ(compress_linear_pattern(longest, out), 7u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 7), (Bytes{0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
  ASSERT_EQ(compress_modular_pattern(longest, out), 8u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), (Bytes{0x04, 0x02, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(DecompressPattern, CapacityBoundsTheExpansion) {
  const Bytes data = test::fibonacci(10000);
  const Bytes record = build(compress_recursive_pattern, data);
  // The small capacities end before, between and just after the two stored terms, where the sum
  // rule has not started or has run once; 9999 is one byte short of the full length.
  for (std::size_t capacity : {0u, 1u, 2u, 3u, 100u, 9999u}) {
    SCOPED_TRACE(capacity);
    // The capacity ends at the end of the allocation, so ASan sees any write past it.
    Bytes out(capacity);
    ASSERT_EQ(decompress_pattern(record, out), capacity);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin()));
  }
  // 13 is no multiple of the period: the output holds one whole cycle and the first 5 bytes of the
  // next.
  Bytes modular(13);
  const Bytes cycle_record = build(compress_modular_pattern, test::cycle8(10000));
  ASSERT_EQ(decompress_pattern(cycle_record, modular), 13u);
  EXPECT_EQ(modular, test::cycle8(13));
  // A larger capacity is filled only up to the record's length.
  Bytes roomy(40, 0xEE);
  ASSERT_EQ(decompress_pattern(Bytes{0x01, 0x05, 0x01, 0x03, 0x00, 0x00, 0x00}, roomy), 3u);
  EXPECT_EQ(Bytes(roomy.begin(), roomy.begin() + 4), (Bytes{5, 6, 7, 0xEE}));
}

TEST(DecompressPattern, Refusals) {
  // The largest accepted period, in a record of 2 + 16 + 4 = 22 bytes; its length 0x20 asks for
  // two whole cycles.
  Bytes period16 = {0x04, 16};
  for (std::uint8_t v = 0; v < 16; ++v) period16.push_back(v);
  period16.insert(period16.end(), {0x20, 0x00, 0x00, 0x00});
  Bytes period17 = {0x04, 17};
  // The record has the full size its period calls for, so it is refused for the period value and
  // not for being cut short.
  period17.resize(2 + 17 + 4, 0x01);
  struct Case {
    std::string name;
    Bytes record;
    std::size_t result;
  };
  // A result of 0 has two meanings here: the record was refused, or, as in the last case, it is
  // well formed with length 0.
  const std::vector<Case> cases = {
      {"empty", {}, 0},
      {"type 0", {0x00, 0x01, 0x01, 0x10, 0x00, 0x00, 0x00}, 0},
      {"type 2", {0x02, 0x01, 0x01, 0x10, 0x00, 0x00, 0x00}, 0},
      {"type 5", {0x05, 0x01, 0x01, 0x10, 0x00, 0x00, 0x00}, 0},
      {"type 255", {0xFF, 0x01, 0x01, 0x10, 0x00, 0x00, 0x00}, 0},
      {"linear, 6 bytes", {0x01, 0x01, 0x01, 0x10, 0x00, 0x00}, 0},
      {"recursive, 6 bytes", {0x03, 0x01, 0x01, 0x10, 0x00, 0x00}, 0},
      {"modular, type only", {0x04}, 0},
      {"modular, no length", {0x04, 0x02, 0x07, 0x08}, 0},
      {"modular, length cut", {0x04, 0x02, 0x07, 0x08, 0x10, 0x00, 0x00}, 0},
      {"modular, period 0", {0x04, 0x00, 0x10, 0x00, 0x00, 0x00}, 0},
      {"modular, period 17", period17, 0},
      {"modular, period 16", period16, 32},
      {"modular, period 1", {0x04, 0x01, 0x33, 0x05, 0x00, 0x00, 0x00}, 5},
      {"linear, trailing byte ignored", {0x01, 0x01, 0x01, 0x10, 0x00, 0x00, 0x00, 0x99}, 16},
      {"length 0", {0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out(64, 0xEE);
    const std::size_t n = decompress_pattern(c.record, out);
    EXPECT_EQ(n, c.result);
    // Bytes past the result must keep their fill, so a refusal writes nothing and an accepted
    // record writes no further than the count it returns.
    EXPECT_TRUE(std::all_of(out.begin() + n, out.end(), [](std::uint8_t b) { return b == 0xEE; }));
  }
}

// Every short record of every type and period byte, in buffers that end at their
// allocation: the result never exceeds the capacity or the length field, and ASan sees any
// read past the record or write past the output.
TEST(DecompressPattern, ShortRecordSweep) {
  for (int type : {0, 1, 2, 3, 4, 5, 255}) {
    for (int period : {0, 1, 2, 8, 16, 17, 255}) {
      for (std::size_t size = 0; size <= kMaxPatternRecordSize + 2; ++size) {
        // 0x03030303 is far above the largest capacity tried, so every accepted record must fill
        // its output completely.
        Bytes record(size, 0x03);  // length fields read 0x03030303 where present
        if (size > 0) record[0] = static_cast<std::uint8_t>(type);
        if (size > 1) record[1] = static_cast<std::uint8_t>(period);
        for (std::size_t capacity : {0u, 1u, 5u, 40u}) {
          Bytes out(capacity);
          const std::size_t n = decompress_pattern(record, out);
          EXPECT_LE(n, capacity);
          const bool known = type == 1 || type == 3 || (type == 4 && period >= 1 && period <= 16);
          const std::size_t layout = type == 4 ? 2 + static_cast<std::size_t>(period) + 4 : 7;
          // For type 4 with period 8 the layout is 14 bytes: size 13 must give 0, and size 14 or
          // more must give the capacity. Bytes after the layout do not matter.
          if (!known || size < layout) EXPECT_EQ(n, 0u) << type << " " << period << " " << size;
          else EXPECT_EQ(n, capacity) << type << " " << period << " " << size;
        }
        // The length parse accepts exactly the records the expansion accepts.
        const bool known = type == 1 || type == 3 || (type == 4 && period >= 1 && period <= 16);
        const std::size_t layout = type == 4 ? 2 + static_cast<std::size_t>(period) + 4 : 7;
        const std::optional<std::uint32_t> length = pattern_record_length(record);
        // This also separates the two outcomes that capacity 0 cannot, since there an accepted and
        // a refused record both return 0.
        EXPECT_EQ(length.has_value(), known && size >= layout) << type << " " << period << " " << size;
        if (length) {
          EXPECT_EQ(*length, 0x03030303u);
        }
      }
    }
  }
}

// The expansion takes shortcuts (whole periods copied); compare it with the formula byte by
// byte, at lengths around the periods and across the pieces pattern_reproduces compares.
TEST(DecompressPattern, ExpansionMatchesTheFormula) {
  // Computes one term after the other modulo 256, with none of the expansion's shortcuts, so an
  // error in those cannot hide in the expected data.
  auto sum_sequence = [](std::uint8_t a, std::uint8_t b, std::size_t n) {
    Bytes v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = i == 0 ? a : i == 1 ? b : static_cast<std::uint8_t>(v[i - 1] + v[i - 2]);
    return v;
  };
  auto cycle_sequence = [](const Bytes& cycle, std::size_t n) {
    Bytes v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = cycle[i % cycle.size()];
    return v;
  };
  // The length is the last four bytes in both layouts, so one helper serves both. For n = 4097 it
  // writes 01 10 00 00. The record is taken by value, which leaves the caller's template
  // unchanged.
  auto with_length = [](Bytes record, std::size_t n) {
    for (std::size_t k = 0; k < 4; ++k) record[record.size() - 4 + k] = static_cast<std::uint8_t>(n >> (8 * k));
    return record;
  };
  // 7 divides no power of two, so a piece of such a size ends inside a cycle, and a restart at the
  // wrong offset would show.
  const Bytes cycle7 = {9, 8, 7, 6, 5, 4, 3};
  Bytes cycle_record = {0x04, 0x07};
  cycle_record.insert(cycle_record.end(), cycle7.begin(), cycle7.end());
  cycle_record.resize(cycle_record.size() + 4);
  // A sum sequence modulo 256 repeats after 384 terms whatever its first two are, so 383 to 385
  // and 767 and 769 lie around one and two whole repeats.
  for (std::size_t n : {1u, 2u, 7u, 8u, 383u, 384u, 385u, 767u, 769u, 4096u, 4097u, 12289u}) {
    // The pair 0, 0 never leaves zero, and 255, 3 wraps at its first sum: 258 becomes 2.
    for (auto [a, b] : {std::pair<std::uint8_t, std::uint8_t>{1, 1}, {0, 0}, {255, 3}, {2, 200}}) {
      SCOPED_TRACE(testing::Message() << n << " terms from " << int(a) << ", " << int(b));
      const Bytes want = sum_sequence(a, b, n);
      const Bytes record = with_length({0x03, a, b, 0, 0, 0, 0}, n);
      EXPECT_EQ(expand(record, n), want);
      EXPECT_TRUE(pattern_reproduces(record, want));
    }
    SCOPED_TRACE(testing::Message() << n << " bytes of a 7-cycle");
    const Bytes want = cycle_sequence(cycle7, n);
    EXPECT_EQ(expand(with_length(cycle_record, n), n), want);
    EXPECT_TRUE(pattern_reproduces(with_length(cycle_record, n), want));
  }
}

TEST(PatternReproduces, ComparesTheWholeExpansion) {
  const Bytes fib = test::fibonacci(10000);
  const Bytes fib_record = build(compress_recursive_pattern, fib);
  const Bytes cycle = test::cycle8(10000);
  const Bytes cycle_record = build(compress_modular_pattern, cycle);
  Bytes fib_last = fib;
  fib_last.back() ^= 1;  // in the last piece compared
  Bytes cycle_late = cycle;
  cycle_late[5000] ^= 1;  // far beyond what the detectors inspect
  const Bytes lin = test::linear(524288);
  const Bytes lin_record = build(compress_linear_pattern, lin);
  // The builder takes step 0 from the opening bytes and records 4096 zeros, which is wrong from
  // index 1024 on.
  Bytes stairs(4096, 0);  // linear with step 0 to every detector, which sees 100 bytes
  std::fill(stairs.begin() + 1024, stairs.end(), 1);
  struct Case {
    std::string name;
    Bytes record;
    Bytes data;
    bool reproduces;
  };
  // The lengths must be equal as well: with the data one byte shorter, the first 9999 expanded
  // bytes all match, yet the answer is false.
  const std::vector<Case> cases = {
      {"Fibonacci", fib_record, fib, true},
      {"modular", cycle_record, cycle, true},
      {"linear, 512 KiB", lin_record, lin, true},
      {"last byte differs", fib_record, fib_last, false},
      {"byte 5000 differs", cycle_record, cycle_late, false},
      {"data one byte shorter", fib_record, Bytes(fib.begin(), fib.end() - 1), false},
      {"record cut short", Bytes(fib_record.begin(), fib_record.end() - 1), fib, false},
      {"type 2", {0x02, 0x01, 0x01, 0x10, 0x27, 0x00, 0x00}, fib, false},
      {"staircase opening with equal bytes", build(compress_linear_pattern, stairs), stairs, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pattern_reproduces(c.record, c.data), c.reproduces);
  }
}

TEST(DecompressPattern, RecordOfATolerantVerdictIsNotLossless) {
  // The recursive detector forgives a byte off by 2; its record regenerates the exact
  // sequence, so a lossless caller must compare the expansion with its input.
  Bytes data = test::fibonacci(10000);
  // Index 20 goes from 194 to 196. It also feeds the sums for indices 21 and 22, which are then
  // off by 2 as well, still within the tolerance.
  data[20] = static_cast<std::uint8_t>(data[20] + 2);
  ASSERT_EQ(analyze_kolmogorov_complexity_gmp(data).pattern_type, PATTERN_RECURSIVE);
  // The record keeps only the first two bytes and the length, so the change at index 20 is lost.
  const Bytes restored = expand(build(compress_recursive_pattern, data), data.size());
  EXPECT_EQ(restored, test::fibonacci(10000));
  EXPECT_NE(restored, data);
  EXPECT_FALSE(pattern_reproduces(build(compress_recursive_pattern, data), data));
}

}  // namespace
}  // namespace zarvin
