// 256-bit Shannon entropy.
#include "common/entropy_gmp.h"

#include <cmath>

#include "common/byte_histogram.h"
#include "common/gmp_number.h"

namespace zarvin {
namespace {

// ln 2 enters as this double, so log(1/256) / ln2 is exactly -8.
constexpr double kLn2 = 0.6931471805599453;

}  // namespace

float calculate_entropy_gmp(std::span<const std::uint8_t> data) {
  if (data.empty()) return 0.0f;
  const ByteHistogram counts = byte_histogram(data);

  MpFloat h, p, l, ln2, t, n;
  mpf_set_ui(h, 0);
  mpf_set_ui(n, data.size());
  mpf_set_d(ln2, kLn2);
  for (std::size_t v = 0; v < counts.size(); ++v) {
    if (counts[v] == 0) continue;
    mpf_set_ui(p, counts[v]);
    mpf_div(p, p, n);
    mpf_set_d(l, std::log(mpf_get_d(p)));
    mpf_mul(t, p, l);
    mpf_div(t, t, ln2);
    mpf_neg(t, t);
    mpf_add(h, h, t);
  }
  return static_cast<float>(mpf_get_d(h));
}

}  // namespace zarvin
