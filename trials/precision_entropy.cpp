// Single-precision and 256-bit entropy of the precision trial.
#include "trials/precision_entropy.h"

#include <cmath>

#include "common/byte_histogram.h"
#include "common/gmp_number.h"
#include "compress/statistics.h"

namespace zarvin::precision {
namespace {

constexpr double kLn2 = 0.6931471805599453;

}  // namespace

float calculate_entropy_double(std::span<const std::uint8_t> data) noexcept { return calculate_entropy(data); }

void calculate_entropy_gmp(std::span<const std::uint8_t> data, mpf_ptr result) {
  if (data.empty()) {
    mpf_set_ui(result, 0);
    return;
  }
  const ByteHistogram counts = byte_histogram(data);
  MpFloat h;
  MpFloat n;
  MpFloat p;
  MpFloat log_p;
  MpFloat ln2;
  MpFloat term;
  mpf_set_ui(h, 0);
  mpf_set_ui(n, static_cast<unsigned long>(data.size()));
  for (int v = 0; v < 256; ++v) {
    // Absent byte values add nothing to the sum, and log(0) would be minus infinity, which a GMP
    // float cannot hold.
    if (counts[v] == 0) continue;
    mpf_set_ui(p, static_cast<unsigned long>(counts[v]));
    mpf_div(p, p, n);
    // GMP offers no logarithm, so p passes through double here, which limits the accuracy of the
    // whole sum.
    mpf_set_d(log_p, std::log(mpf_get_d(p)));
    mpf_set_d(ln2, kLn2);
    mpf_mul(term, p, log_p);
    mpf_div(term, term, ln2);
    // p is at most 1, so its logarithm is never positive; negating makes each term add to h. Two
    // equally frequent values give 0.5 + 0.5 = 1 bit.
    mpf_neg(term, term);
    mpf_add(h, h, term);
  }
  mpf_set(result, h);
}

}  // namespace zarvin::precision
