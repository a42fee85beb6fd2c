// D_n(r) in 256-bit floats.
#include "trials/internal/dn_formula.h"

#include <cmath>

#include "common/gmp_number.h"

namespace zarvin::precision {
namespace {

// Multiplies constants, table entries, 2^n and omega under one square root, then scales by a power
// of |r|. An order out of range gives 0.
constexpr double kExponentStep = 0.125;  // the exponent of |r| is (n + 1) / 8

}  // namespace

void compute_Dn_r_gmp(int n, mpf_srcptr r, mpf_srcptr omega, mpf_ptr result) {
  if (n < kDnMinOrder || n > kDnMaxOrder) {
    mpf_set_ui(result, 0);
    return;
  }
  // Orders count from 1, table entries from 0.
  const auto index = static_cast<std::size_t>(n - 1);
  MpFloat root;
  MpFloat factor;
  mpf_set_d(root, kPhi);
  mpf_set_ui(factor, FIB_TABLE[index]);
  mpf_mul(root, root, factor);
  mpf_set_ui(factor, 1);
  mpf_mul_2exp(factor, factor, static_cast<mp_bitcnt_t>(n));
  mpf_mul(root, root, factor);
  mpf_set_ui(factor, PRIME_TABLE[index]);
  mpf_mul(root, root, factor);
  mpf_mul(root, root, omega);
  mpf_sqrt(root, root);

  MpFloat power;
  // GMP floats have no fractional power, so this factor has only double precision: n = 3 and r =
  // -4 give 4^0.5 = 2.
  mpf_set_d(power, std::pow(std::fabs(mpf_get_d(r)), (n + 1) * kExponentStep));
  mpf_mul(result, root, power);
}

}  // namespace zarvin::precision
