// CRC-32 by carry-less multiplication on 512-bit vectors where the processor has them,
// else by libdeflate; joining two CRCs by polynomial arithmetic modulo the CRC's
// polynomial (multiplying CRC(A) by x^(8 |B|) shifts A past B's bytes).
#include "engine/checksum.h"

#include <immintrin.h>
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

// x^e modulo the polynomial.
constexpr std::uint32_t power_of_x(std::uint64_t e) noexcept {
  std::uint32_t p = kOne;
  for (std::size_t k = 0; e != 0; e >>= 1, ++k) {
    if ((e & 1) != 0) p = multiply(kPowersOfX[k], p);
  }
  return p;
}

// Folding. A 16-byte lane loaded from memory holds, reflected, a0 x^64 + a1 (a0 its first
// 8 bytes); moving it `bits` further from the end multiplies it by x^bits, which two
// carry-less products do modulo the polynomial: a0 by x^(64 + bits) and a1 by x^bits, each
// reduced to 32 bits. A product of reflected operands comes out one degree short, hence
// the exponents less 1; a constant sits in the upper half of its 64-bit operand.
constexpr std::uint64_t fold_constant(std::uint64_t exponent) noexcept {
  return std::uint64_t{power_of_x(exponent - 1)} << 32;
}

constexpr std::size_t kVectorBytes = 64;
constexpr std::size_t kLanes = 8;                         // vectors folded side by side
constexpr std::size_t kStride = kLanes * kVectorBytes;    // bytes per turn of the main loop
constexpr std::size_t kFastFrom = 2 * kStride;            // shorter inputs go to libdeflate

bool has_vector_clmul() noexcept {
  __builtin_cpu_init();  // as a static initializer may ask before the runtime's own has run
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("pclmul");
}

#define ZARVIN_VECTOR_CLMUL __attribute__((target("avx512f,avx512vl,vpclmulqdq,pclmul")))

ZARVIN_VECTOR_CLMUL inline __m512i fold_512(__m512i acc, __m512i next, __m512i k) noexcept {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(acc, k, 0x00), _mm512_clmulepi64_epi128(acc, k, 0x11),
                                   next, 0x96);
}

ZARVIN_VECTOR_CLMUL inline __m128i fold_128(__m128i acc, __m128i next, __m128i k) noexcept {
  return _mm_ternarylogic_epi64(_mm_clmulepi64_si128(acc, k, 0x00), _mm_clmulepi64_si128(acc, k, 0x11), next, 0x96);
}

// crc (running, as libdeflate_crc32's) continued over n >= kFastFrom bytes at p. The bytes
// are folded into one 16-byte lane congruent to them (with the running CRC's complement
// added to their first 4 bytes); that lane's own CRC-32 is the CRC of the whole.
ZARVIN_VECTOR_CLMUL std::uint32_t crc32_vector(std::uint32_t crc, const std::uint8_t* p, std::size_t n) noexcept {
  constexpr std::uint64_t k2048_0 = fold_constant(64 + 8 * kStride), k2048_1 = fold_constant(8 * kStride);
  constexpr std::uint64_t k512_0 = fold_constant(64 + 512), k512_1 = fold_constant(512);
  constexpr std::uint64_t k128_0 = fold_constant(64 + 128), k128_1 = fold_constant(128);
  const __m512i by_stride = _mm512_set_epi64(k2048_1, k2048_0, k2048_1, k2048_0, k2048_1, k2048_0, k2048_1, k2048_0);
  const __m512i by_vector = _mm512_set_epi64(k512_1, k512_0, k512_1, k512_0, k512_1, k512_0, k512_1, k512_0);
  const __m128i by_lane = _mm_set_epi64x(static_cast<long long>(k128_1), static_cast<long long>(k128_0));

  __m512i x[kLanes];
  for (std::size_t i = 0; i < kLanes; ++i) x[i] = _mm512_loadu_si512(p + i * kVectorBytes);
  x[0] = _mm512_xor_si512(x[0], _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(~crc))));
  p += kStride;
  n -= kStride;
  for (; n >= kStride; p += kStride, n -= kStride) {
    for (std::size_t i = 0; i < kLanes; ++i) x[i] = fold_512(x[i], _mm512_loadu_si512(p + i * kVectorBytes), by_stride);
  }
  __m512i v = x[0];
  for (std::size_t i = 1; i < kLanes; ++i) v = fold_512(v, x[i], by_vector);
  for (; n >= kVectorBytes; p += kVectorBytes, n -= kVectorBytes) v = fold_512(v, _mm512_loadu_si512(p), by_vector);
  alignas(kVectorBytes) std::uint8_t lanes[kVectorBytes];
  _mm512_store_si512(lanes, v);
  __m128i lane = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
  for (std::size_t i = 16; i < kVectorBytes; i += 16) {
    lane = fold_128(lane, _mm_load_si128(reinterpret_cast<const __m128i*>(lanes + i)), by_lane);
  }
  for (; n >= 16; p += 16, n -= 16) lane = fold_128(lane, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), by_lane);
  std::uint8_t folded[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), lane);
  // The lane's CRC from a zero register: libdeflate's from ~0, as it complements both ways.
  const std::uint32_t whole = libdeflate_crc32(0xFFFFFFFFu, folded, sizeof folded);
  return libdeflate_crc32(whole, p, n);
}

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) noexcept {
  static const bool vector = has_vector_clmul();
  if (vector && bytes.size() >= kFastFrom) return crc32_vector(crc, bytes.data(), bytes.size());
  return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

std::uint32_t chunk_crc32(std::span<const std::uint8_t> bytes) noexcept { return crc32_update(0, bytes); }

std::uint32_t crc32_combine(std::uint32_t a, std::uint32_t b, std::uint64_t length_b) noexcept {
  return multiply(shift_of_bytes(length_b), a) ^ b;
}

}  // namespace zarvin
