// Outcome census: with ZARVIN_FUZZ_CENSUS=1 a target counts the outcomes its inputs reach
// and prints the counts at exit, e.g. over a whole corpus:
//   ZARVIN_FUZZ_CENSUS=1 bin/fuzz_segment_roundtrip -runs=0 corpus/segment_roundtrip
// It shows that the shaped inputs reach every outcome the encoder has.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>

namespace zarvin::fuzz {

template <std::size_t N>
class Census {
 public:
  explicit Census(const char* const (&names)[N]) : names_(names) {
    const char* v = std::getenv("ZARVIN_FUZZ_CENSUS");
    enabled_ = v != nullptr && v[0] == '1';
  }
  ~Census() {
    if (!enabled_) return;
    std::fprintf(stderr, "outcome census:\n");
    for (std::size_t i = 0; i < N; ++i) std::fprintf(stderr, "  %-24s %zu\n", names_[i], counts_[i]);
  }
  void count(std::size_t i) noexcept {
    if (i < N) ++counts_[i];
  }

 private:
  const char* const (&names_)[N];
  std::array<std::size_t, N> counts_{};
  bool enabled_ = false;
};

}  // namespace zarvin::fuzz
