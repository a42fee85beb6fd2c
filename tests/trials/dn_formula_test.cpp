// D_n(r) against its reference values, outside its orders and at r = 0; the QMRT bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/gmp_number.h"
#include "trials/internal/dn_formula.h"
#include "trials/qmrt_data.h"

namespace zarvin::precision {
namespace {

double dn(int n, double r, double omega = 1.0) {
  MpFloat rr, om, out;
  mpf_set_d(rr, r);
  mpf_set_d(om, omega);
  mpf_set_d(out, -1.0);
  compute_Dn_r_gmp(n, rr, om, out);
  return mpf_get_d(out);
}

TEST(DnFormula, ReferenceValues) {
  EXPECT_NEAR(dn(1, 1.0), 2.5440392990, 1e-10);
  EXPECT_NEAR(dn(8, 1.0), 406.53716158, 1e-8);
  EXPECT_NEAR(dn(2, 0.001), 0.33043378352, 1e-11);
  // The root in closed form for every order, and |r| for a negative r.
  for (int n = 1; n <= 8; ++n) {
    const double root = std::sqrt(kPhi * static_cast<double>(FIB_TABLE[n - 1]) * std::ldexp(1.0, n) *
                                  static_cast<double>(PRIME_TABLE[n - 1]) * 4.0);
    EXPECT_NEAR(dn(n, -0.5, 4.0), root * std::pow(0.5, (n + 1) / 8.0), 1e-12 * root) << n;
  }
}

TEST(DnFormula, ZeroOutsideOrdersAndAtRZero) {
  for (int n : {-1, 0, 9, 100}) EXPECT_EQ(dn(n, 0.5), 0.0) << n;
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(dn(n, 0.0), 0.0) << n;
}

TEST(DnFormula, ResultMayBeAnArgument) {
  MpFloat r, om;
  mpf_set_d(r, 0.001);
  mpf_set_d(om, 1.0);
  compute_Dn_r_gmp(2, r, om, r);
  EXPECT_NEAR(mpf_get_d(r), 0.33043378352, 1e-11);
}

TEST(QmrtData, FirstBytesPeriodAndLayout) {
  const std::uint8_t first[] = {0, 84, 130, 158, 217, 1, 72, 135};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(qmrt_byte(i), first[i]) << i;

  // Sizes below, at and past one period, each laid out exactly as byte-by-byte evaluation
  // and never past the end.
  for (std::size_t size : {std::size_t{0}, std::size_t{7}, std::size_t{1000}, std::size_t{4321}}) {
    std::vector<std::uint8_t> buf(size + 8, 0xEE);
    generate_qmrt_analog_data(std::span(buf).first(size));
    for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(buf[i], qmrt_byte(i)) << size << " at " << i;
    for (std::size_t i = size; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xEE) << "overrun at " << i;
  }
  std::vector<std::uint8_t> big(10 * 1024 * 1024);
  generate_qmrt_analog_data(big);
  for (std::size_t i = 0; i < big.size(); ++i) {
    ASSERT_EQ(big[i], big[i % kQmrtPeriod]) << i;
    if (i % 1000 == 0) {
      ASSERT_EQ(big[i], 0) << i;  // r = 0 at every multiple of 1000
    }
  }
}

}  // namespace
}  // namespace zarvin::precision
