// Writes deterministic test files for the tool's tests and benchmarks.
// Usage: write_data KIND SIZE FILE
//   KIND text:   lines of words and numbers, like logs or source
//        random: bytes no compressor can shrink
//        mixed:  text, a counter staircase, random bytes and zeros in turn, 1 MiB each
//        formula: an arithmetic byte sequence (7 + 3 i mod 256), made by a rule
//        testdata: the orchestrator programs' test data (seed 42; 10 MiB when SIZE is 0)
// SIZE is in bytes, with an optional K or M suffix (KiB, MiB).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "datagen/test_data.h"

namespace {

struct Rng {
  std::uint64_t s = 0x9e3779b97f4a7c15ull;
  std::uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
};

constexpr std::string_view kWords[] = {"frame", "segment", "deflate", "chain", "stream", "error", "value",
                                       "index", "buffer", "thread", "record", "offset", "length", "check"};

void text(Rng& r, std::vector<std::uint8_t>& out, std::size_t n) {
  while (n > 0) {
    std::string line = std::to_string(r.next() % 100000) + ":";
    const int words = 3 + static_cast<int>(r.next() % 8);
    for (int w = 0; w < words; ++w) {
      line += ' ';
      line += kWords[r.next() % std::size(kWords)];
    }
    line += '\n';
    const std::size_t take = std::min(n, line.size());
    out.insert(out.end(), line.begin(), line.begin() + static_cast<std::ptrdiff_t>(take));
    n -= take;
  }
}

void random_bytes(Rng& r, std::vector<std::uint8_t>& out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(r.next() >> 56));
}

void staircase(std::vector<std::uint8_t>& out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(i >> 10));
}

std::size_t parse_size(std::string_view s) {
  std::size_t mult = 1;
  if (!s.empty() && (s.back() == 'K' || s.back() == 'M')) {
    mult = s.back() == 'K' ? 1024 : 1024 * 1024;
    s.remove_suffix(1);
  }
  return std::stoull(std::string(s)) * mult;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: write_data text|random|mixed|formula|testdata SIZE FILE\n");
    return 2;
  }
  const std::string kind = argv[1];
  const std::size_t size = parse_size(argv[2]);
  Rng r;
  std::vector<std::uint8_t> out;
  out.reserve(size);
  if (kind == "text") {
    text(r, out, size);
  } else if (kind == "random") {
    random_bytes(r, out, size);
  } else if (kind == "mixed") {
    constexpr std::size_t kPart = 1 << 20;
    for (int part = 0; out.size() < size; ++part) {
      const std::size_t n = std::min(kPart, size - out.size());
      switch (part % 4) {
        case 0: text(r, out, n); break;
        case 1: staircase(out, n); break;
        case 2: random_bytes(r, out, n); break;
        default: out.insert(out.end(), n, 0); break;
      }
    }
  } else if (kind == "formula") {
    for (std::size_t i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(7 + 3 * i));
  } else if (kind == "testdata") {
    out.resize(size == 0 ? std::size_t{10} << 20 : size);
    std::srand(42);
    zarvin::generate_test_data(out);
  } else {
    std::fprintf(stderr, "write_data: unknown kind '%s'\n", kind.c_str());
    return 2;
  }
  std::FILE* f = std::fopen(argv[3], "wb");
  if (f == nullptr || (!out.empty() && std::fwrite(out.data(), 1, out.size(), f) != out.size()) || std::fclose(f) != 0) {
    std::perror(argv[3]);
    return 1;
  }
  return 0;
}
