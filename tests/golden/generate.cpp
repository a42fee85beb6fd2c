// Writes the golden streams (containers, segment payloads, and the package of each
// orchestrator program's segment options) into tests/golden/. Run it only when a format
// changes on purpose; the files it writes are what the golden tests hold the code to.
#include <cstdio>
#include <string>
#include <tuple>

#include "compress/container.h"
#include "common/little_endian.h"
#include "kolmogorov/pattern_record.h"
#include "orchestrator/driver.h"
#include "orchestrator/segment_codec.h"
#include "orchestrator/segment_outcome.h"
#include "tests/golden/golden_files.h"

namespace zarvin::golden {
namespace {

// The segment kinds of the orchestrator tests, each reaching a known chain.
namespace test {

// A linear congruential generator modulo 2^32, so the bytes depend on the arguments alone and
// repeat on every run. The top byte is used because the low bits of such a generator have short
// periods. Values are 0 to modulus - 1, and modulus must not be zero.
Bytes noise(std::size_t n, std::uint32_t seed = 7, std::uint32_t modulus = 256) {
  Bytes b(n);
  std::uint32_t s = seed;
  for (auto& v : b) {
    s = s * 1664525u + 1013904223u;
    v = static_cast<std::uint8_t>((s >> 24) % modulus);
  }
  return b;
}

Bytes sparse_noise(std::size_t n) {
  Bytes b(n, 0);
  const Bytes r = noise(n, 11);
  for (std::size_t i = 0; i < n; i += 16) b[i] = r[i];
  return b;
}

// Each value stands four times, rising from 0 to 199 and falling back to 0, so neighbours differ
// by at most one. At i = 1023, k is 255 and the byte is 399 - 255 = 144, so 1024 bytes end within
// the first fall.
Bytes stepped_ramp(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = (i / 4) % 400;
    b[i] = static_cast<std::uint8_t>(k < 200 ? k : 399 - k);
  }
  return b;
}

// Steps of 3 up and down; the peak, at k = 67, is 3 * 67 = 201 and still fits a byte.
Bytes triangle(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = i % 134;
    b[i] = static_cast<std::uint8_t>(3 * (k < 67 ? k : 134 - k));
  }
  return b;
}

Bytes text_like(std::size_t n) { return noise(n, 5, 100); }

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace test

// Noise moved up by base: modulus 20 and base 'a' give the letters a to t.
Bytes lcg_bytes(std::size_t n, std::uint32_t seed, std::uint32_t modulus, std::uint8_t base = 0) {
  Bytes b = test::noise(n, seed, modulus);
  for (auto& v : b) v = static_cast<std::uint8_t>(v + base);
  return b;
}

// 167 is odd, so i * 167 + 13 modulo 256 takes each byte value exactly once over 256 bytes, and
// nothing repeats.
Bytes permutation(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 167 + 13);
  return b;
}

Bytes slow_ramp(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i / 8 % 64);
  return b;
}

// Zeros with a noisy byte every 8: equal neighbours without correlation.
Bytes noisy_runs(std::size_t n) {
  const Bytes values = test::noise(n, 17);
  Bytes b(n, 0);
  for (std::size_t i = 0; i < n; i += 8) b[i] = values[i];
  return b;
}

// The product wraps modulo 256, but the step between neighbours stays 7: index 36 gives 252, index
// 37 gives 3.
Bytes sevens(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(7 * i);
  return b;
}

// Matches by ending, so the default and baseline cases of a strategy share one input. The
// default-empty case matches nothing and gets its empty input from the last line, as a misspelt
// name would.
Bytes container_input(const std::string& name) {
  if (name.ends_with("stored")) return permutation(256);
  if (name.ends_with("flowing-river")) return slow_ramp(300);
  if (name.ends_with("repeated-waves")) return noisy_runs(300);
  if (name.ends_with("gentle-stream")) return lcg_bytes(300, 23, 20, 'a');
  if (name.ends_with("balanced-path")) return lcg_bytes(600, 29, 90);
  return {};
}

// An unknown name gives an empty segment, which write_segments() then reports, since no payload
// can be smaller than that.
Bytes segment_input(const std::string& name) {
  if (name == "plain") return test::text_like(1024);
  if (name == "delta-rle") return test::stepped_ramp(1024);
  if (name == "rle") return test::sparse_noise(1024);
  if (name == "delta") return test::triangle(1024);
  if (name == "linear-record") return sevens(400);
  return {};
}

int failures = 0;

// Reports and goes on, so one run can name several failed cases; main() turns the count into the
// exit status.
void check(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "not as intended: %s\n", what.c_str());
    ++failures;
  }
}

void write_containers() {
  for (const ContainerCase& c : kContainerCases) {
    const Bytes in = container_input(c.name);
    const auto out = zarvin_compress(in, c.phase, c.variant);
    // The strategy in the header shows whether the input still leads the compressor to the one
    // this fixture stands for. out is tested before its data is read.
    check(out && load_le<std::uint32_t>(out->data() + 16) == c.strategy, c.name);
    if (!out) continue;
    write_hex(std::string("container/") + c.name + ".input.hex", in, std::string(c.name) + ": input");
    write_hex(std::string("container/") + c.name + ".zrvn.hex", *out, std::string(c.name) + ": container");
  }
}

void write_segments() {
  // Members are alike in every configuration; records need the pattern stage.
  for (const SegmentCase& c : kSegmentCases) {
    const SegmentCodecOptions options = c.record ? kPhase2Segments : kFloat32Segments;
    const Bytes in = segment_input(c.name);
    Bytes out(2 * in.size());
    out.resize(zarvin_compress_segment(in, out, options));
    check(!out.empty() && out.size() < in.size(), c.name);
    write_hex(std::string("segment/") + c.name + ".input.hex", in, std::string(c.name) + ": segment");
    write_hex(std::string("segment/") + c.name + ".payload.hex", out, std::string(c.name) + ": payload");
  }
  // Each sum is kept modulo 256: 144 and 233 give 377, stored as 121.
  const Bytes fib = [] {
    Bytes b(400);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = i < 2 ? 1 : static_cast<std::uint8_t>(b[i - 1] + b[i - 2]);
    return b;
  }();
  Bytes cycle(400);
  const std::uint8_t kCycle[] = {1, 2, 3, 5, 8, 13, 21, 34};
  for (std::size_t i = 0; i < cycle.size(); ++i) cycle[i] = kCycle[i % 8];
  using Builder = std::size_t (*)(std::span<const std::uint8_t>, std::span<std::uint8_t>) noexcept;
  const std::tuple<const char*, Bytes, Builder> records[] = {
      {"recursive-record", fib, &compress_recursive_pattern}, {"modular-record", cycle, &compress_modular_pattern}};
  for (const auto& [name, in, make] : records) {
    Bytes rec(kMaxPatternRecordSize);
    rec.resize(make(in, rec));
    // The builder is called directly, not through the segment coder, so its record is replayed
    // against the input here.
    check(!rec.empty() && pattern_reproduces(rec, in), name);
    write_hex(std::string("segment/") + name + ".input.hex", in, std::string(name) + ": segment");
    write_hex(std::string("segment/") + name + ".payload.hex", rec, std::string(name) + ": record");
  }
}

void write_package() {
  // The first six parts are exactly kPackageSegment long, so the cuts fall between parts and each
  // segment holds one kind of data. The last part has 100 bytes and makes a short final segment.
  const Bytes in = test::concat({test::sparse_noise(1024), test::stepped_ramp(1024), test::triangle(1024),
                                 test::text_like(1024), test::noise(1024), sevens(1024), Bytes(100, 0)});
  write_hex("package/input.hex", in, "package input: seven segments of 1024 bytes and less");
  for (const PackageBuild& build : kPackageBuilds) {
    const auto package = compress_concurrent(in, kPackageSegment, false, build.options);
    check(package != nullptr, build.name);
    if (!package) continue;
    std::string types;
    // The types go into the file's '#' line, which read_hex() skips.
    for (std::uint8_t t : package->segment_types) types += std::to_string(t) + " ";
    write_hex(std::string("package/") + build.name + ".zrgz.hex", package->data,
              std::string(build.name) + " package, segment types " + types);
  }
}

}  // namespace
}  // namespace zarvin::golden

int main() {
  using namespace zarvin::golden;
  write_containers();
  write_segments();
  write_package();
  return failures == 0 ? 0 : 1;
}
