// Seed corpora. Every target lists its own seeds (small valid inputs of its format,
// made with the real encoders) and writes them when run with ZARVIN_FUZZ_SEEDS=DIR:
//   ZARVIN_FUZZ_SEEDS=corpus/rle_decode bin/fuzz_rle_decode
// writes the files and exits without fuzzing. fuzz/make_corpus does this for every target.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zarvin::fuzz {

class SeedWriter {
 public:
  explicit SeedWriter(std::string dir) : dir_(std::move(dir)) {}

  // Writes one seed as DIR/NAME; a failed write makes the whole run fail.
  void add(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = dir_ + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
      ok_ = false;
      return;
    }
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok_ = (std::fclose(f) == 0) && written && ok_;
    ++count_;
  }
  bool ok() const noexcept { return ok_; }
  int count() const noexcept { return count_; }

 private:
  std::string dir_;
  bool ok_ = true;
  int count_ = 0;
};

// Bytes of `n` little-endian fields, for building inputs.
inline void put_le(std::vector<std::uint8_t>& out, std::uint64_t value, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& more) {
  out.insert(out.end(), more.begin(), more.end());
}

}  // namespace zarvin::fuzz

// Defines the libFuzzer initialisation hook that writes the seeds of `writer_fn`
// (a function taking SeedWriter&) when ZARVIN_FUZZ_SEEDS names a directory.
#define ZARVIN_FUZZ_SEEDS(writer_fn)                                                  \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {                               \
    if (const char* dir = std::getenv("ZARVIN_FUZZ_SEEDS")) {                        \
      ::zarvin::fuzz::SeedWriter writer(dir);                                         \
      writer_fn(writer);                                                              \
      std::fprintf(stderr, "%d seeds written to %s\n", writer.count(), dir);         \
      std::exit(writer.ok() ? 0 : 1);                                                 \
    }                                                                                 \
    return 0;                                                                         \
  }
