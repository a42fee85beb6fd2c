// The QMRT D_n(r) formula in 256-bit floats:
//   D_n(r) = √(φ × F_n × 2^n × P_n × Ω) × |r|^((n + 1) / 8)   for n = 1..8,
// with F_n the n-th Fibonacci number and P_n the n-th prime.
#pragma once

#include <gmp.h>

#include <array>
#include <cstdint>

namespace zarvin::precision {

inline constexpr std::array<std::uint64_t, 8> FIB_TABLE{1, 1, 2, 3, 5, 8, 13, 21};
inline constexpr std::array<std::uint64_t, 8> PRIME_TABLE{2, 3, 5, 7, 11, 13, 17, 19};
inline constexpr double kPhi = 1.618033988749895;
inline constexpr int kDnMinOrder = 1;
inline constexpr int kDnMaxOrder = 8;

// Stores D_n(r) for the given Ω into `result` (initialised by the caller); 0 for n outside
// 1..8. The root part is computed in big floats; the power of |r| in double precision.
// `result` may be the same number as r or omega. Thread-safe.
void compute_Dn_r_gmp(int n, mpf_srcptr r, mpf_srcptr omega, mpf_ptr result);

}  // namespace zarvin::precision
