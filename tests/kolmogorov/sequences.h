// Formula-generated test buffers shared by the Kolmogorov tests.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace zarvin::test {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::array<std::uint8_t, 8> kCycle8 = {1, 2, 3, 5, 8, 13, 21, 34};

// byte i = (start + step * i) mod 256
inline Bytes linear(std::size_t n, unsigned step = 7, unsigned start = 0) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(start + step * i);
  return b;
}

// Fibonacci modulo 256 from 1, 1
inline Bytes fibonacci(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = i < 2 ? 1 : static_cast<std::uint8_t>(b[i - 1] + b[i - 2]);
  return b;
}

// The 8-byte cycle 1, 2, 3, 5, 8, 13, 21, 34 repeated
inline Bytes cycle8(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = kCycle8[i % kCycle8.size()];
  return b;
}

// rand() % 256 after srand(seed)
inline Bytes random_bytes(std::size_t n, unsigned seed = 42) {
  std::srand(seed);
  Bytes b(n);
  for (auto& v : b) v = static_cast<std::uint8_t>(std::rand() % 256);
  return b;
}

// A random walk with steps 0..2: high entropy, no formula, but its differences take three
// values only, so it shows a hidden correlation.
inline Bytes random_walk(std::size_t n, unsigned seed = 7) {
  std::srand(seed);
  Bytes b(n);
  std::uint8_t v = 0;
  for (auto& x : b) x = v = static_cast<std::uint8_t>(v + std::rand() % 3);
  return b;
}

}  // namespace zarvin::test
