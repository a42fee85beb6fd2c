// QMRT analog data set of the precision trial.
#include "trials/qmrt_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/gmp_number.h"
#include "trials/internal/dn_formula.h"

namespace zarvin::precision {
namespace {

constexpr std::size_t kOrders = 8;
constexpr double kByteScale = 256.0;
constexpr double kOmega = 1.0;

}  // namespace

std::uint8_t qmrt_byte(std::size_t index) {
  const int n = static_cast<int>(index % kOrders) + 1;
  MpFloat r;
  MpFloat omega;
  MpFloat d;
  mpf_set_d(r, static_cast<double>(index % kQmrtPeriod) / 1000.0);
  mpf_set_d(omega, kOmega);
  compute_Dn_r_gmp(n, r, omega, d);
  // D ≥ 0, so the remainder lies in [0, 256) and its integer part is a byte.
  return static_cast<std::uint8_t>(std::fmod(mpf_get_d(d) * kByteScale, kByteScale));
}

void generate_qmrt_analog_data(std::span<std::uint8_t> buf) {
  static_assert(kQmrtPeriod % kOrders == 0, "i mod 8 must follow from i mod 1000");
  const std::size_t first = std::min(buf.size(), kQmrtPeriod);
  for (std::size_t i = 0; i < first; ++i) buf[i] = qmrt_byte(i);
  // Copy the first period forward, doubling the copied stretch each time.
  for (std::size_t done = first; done < buf.size();) {
    const std::size_t n = std::min(done, buf.size() - done);
    std::memcpy(buf.data() + done, buf.data(), n);
    done += n;
  }
}

}  // namespace zarvin::precision
