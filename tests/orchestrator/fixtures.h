// Segment fixtures shared by the orchestrator tests: one generator per kind of data,
// each reaching a known chain of the segment encoder at full length.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace zarvin::test {

using Bytes = std::vector<std::uint8_t>;

// Every byte value equally often in runs of 1024: entropy exactly 8.0 at 512 KiB.
inline Bytes staircase(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i >> 10) & 0xFF);
  return b;
}

// Deterministic noise (its own generator, so rand() is left alone).
inline Bytes noise(std::size_t n, std::uint32_t seed = 7, std::uint32_t modulus = 256) {
  Bytes b(n);
  std::uint32_t s = seed;
  for (auto& v : b) {
    s = s * 1664525u + 1013904223u;
    v = static_cast<std::uint8_t>((s >> 24) % modulus);
  }
  return b;
}

// Zeros with a noisy byte every 16: many equal neighbours, no correlation -> RLE.
inline Bytes sparse_noise(std::size_t n) {
  Bytes b(n, 0);
  const Bytes r = noise(n, 11);
  for (std::size_t i = 0; i < n; i += 16) b[i] = r[i];
  return b;
}

// Slow ramp up and down in runs of four: equal neighbours and correlation -> delta + RLE.
inline Bytes stepped_ramp(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = (i / 4) % 400;
    b[i] = static_cast<std::uint8_t>(k < 200 ? k : 399 - k);
  }
  return b;
}

// Triangle wave of step 3 between 0 and 201: no equal neighbours, strong correlation -> delta.
// Its delta bytes are 3 and 0xFD, never 0xFF.
inline Bytes triangle(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t k = i % 134;
    b[i] = static_cast<std::uint8_t>(3 * (k < 67 ? k : 134 - k));
  }
  return b;
}

// Values 0..99 without order: entropy about 6.6, no repetition, no correlation -> plain.
inline Bytes text_like(std::size_t n) { return noise(n, 5, 100); }

// Values 56..255 without order: entropy about 7.6, plain, with 0xFF bytes from the start.
inline Bytes high_bytes(std::size_t n) {
  Bytes b = noise(n, 13, 200);
  for (auto& v : b) v = static_cast<std::uint8_t>(v + 56);
  return b;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace zarvin::test
