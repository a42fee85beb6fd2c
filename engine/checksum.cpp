// CRC-32 by libdeflate; joining two CRCs by polynomial arithmetic modulo the CRC's
// polynomial (multiplying CRC(A) by x^(8 |B|) shifts A past B's bytes).
#include "engine/checksum.h"

#include <libdeflate.h>

#include <array>

namespace zarvin {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320;  // reflected: bit 31 is x^0
constexpr std::uint32_t kOne = 1u << 31;           // the polynomial 1

// a * b modulo the polynomial, both reflected.
constexpr std::uint32_t multiply(std::uint32_t a, std::uint32_t b) noexcept {
  std::uint32_t product = 0;
  for (std::uint32_t m = kOne; m != 0; m >>= 1) {
    if ((a & m) != 0) product ^= b;
    b = (b & 1) != 0 ? (b >> 1) ^ kPolynomial : b >> 1;
  }
  return product;
}

// x^(2^k) modulo the polynomial, k = 0..63.
constexpr std::array<std::uint32_t, 64> kPowersOfX = [] {
  std::array<std::uint32_t, 64> t{};
  t[0] = kOne >> 1;  // x^1
  for (std::size_t k = 1; k < t.size(); ++k) t[k] = multiply(t[k - 1], t[k - 1]);
  return t;
}();

// x^(8 n) modulo the polynomial: n bytes of shift.
constexpr std::uint32_t shift_of_bytes(std::uint64_t n) noexcept {
  std::uint32_t p = kOne;
  for (std::size_t k = 3; n != 0; n >>= 1, ++k) {
    if ((n & 1) != 0) p = multiply(kPowersOfX[k & 63], p);
  }
  return p;
}

}  // namespace

std::uint32_t chunk_crc32(std::span<const std::uint8_t> bytes) noexcept {
  return libdeflate_crc32(0, bytes.data(), bytes.size());
}

std::uint32_t crc32_combine(std::uint32_t a, std::uint32_t b, std::uint64_t length_b) noexcept {
  return multiply(shift_of_bytes(length_b), a) ^ b;
}

}  // namespace zarvin
