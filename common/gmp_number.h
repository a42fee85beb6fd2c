// RAII holders for GMP numbers: initialised on construction (floats at 256 bits),
// cleared on every path out of the scope that owns them. Not copyable.
#pragma once

#include <gmp.h>

namespace zarvin {

inline constexpr mp_bitcnt_t kGmpFloatBits = 256;

class MpFloat {
 public:
  explicit MpFloat(mp_bitcnt_t bits = kGmpFloatBits) { mpf_init2(v_, bits); }
  ~MpFloat() { mpf_clear(v_); }
  MpFloat(const MpFloat&) = delete;
  MpFloat& operator=(const MpFloat&) = delete;
  operator mpf_ptr() noexcept { return v_; }
  operator mpf_srcptr() const noexcept { return v_; }

 private:
  mpf_t v_;
};

class MpInteger {
 public:
  MpInteger() { mpz_init(v_); }
  ~MpInteger() { mpz_clear(v_); }
  MpInteger(const MpInteger&) = delete;
  MpInteger& operator=(const MpInteger&) = delete;
  operator mpz_ptr() noexcept { return v_; }
  operator mpz_srcptr() const noexcept { return v_; }

 private:
  mpz_t v_;
};

}  // namespace zarvin
