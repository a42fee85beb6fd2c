// Small inputs of the kinds the codec must tell apart: text, noise, runs, formula fills and
// numeric series (32-bit integers, floats, 16-bit audio, fixed-width records).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace zarvin::codec::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes text_bytes(std::size_t n) {
  static const char* words[] = {"segment ", "frame ", "the ", "of ", "codec ", "zstd ", "lane ", "\n", "delta ", "42 "};
  std::mt19937 rng(7);
  Bytes b;
  while (b.size() < n) {
    const std::string w = words[rng() % 10];
    b.insert(b.end(), w.begin(), w.end());
  }
  b.resize(n);
  return b;
}

inline Bytes noise_bytes(std::size_t n, unsigned seed = 3) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& v : b) v = static_cast<std::uint8_t>(rng());
  return b;
}

inline Bytes run_bytes(std::size_t n) {
  Bytes b;
  std::mt19937 rng(5);
  while (b.size() < n) b.insert(b.end(), 3 + rng() % 300, static_cast<std::uint8_t>(rng() % 4));
  b.resize(n);
  return b;
}

inline Bytes linear_bytes(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(17 + 3 * i);
  return b;
}

template <typename T>
void append_value(Bytes& b, T v) {
  std::uint8_t raw[sizeof(T)];
  std::memcpy(raw, &v, sizeof(T));
  b.insert(b.end(), raw, raw + sizeof(T));
}

// A noisy random walk of 32-bit integers, as a sensor logs it.
inline Bytes int32_series(std::size_t n) {
  std::mt19937 rng(11);
  std::normal_distribution<double> step(0.0, 40.0);
  Bytes b;
  double x = 1e6;
  while (b.size() < n) {
    x += step(rng);
    append_value(b, static_cast<std::int32_t>(x));
  }
  b.resize(n);
  return b;
}

inline Bytes float_series(std::size_t n) {
  std::mt19937 rng(13);
  std::normal_distribution<double> noise(0.0, 0.01);
  Bytes b;
  for (std::size_t i = 0; b.size() < n; ++i) append_value(b, static_cast<float>(20.0 + std::sin(i * 0.001) + noise(rng)));
  b.resize(n);
  return b;
}

inline Bytes pcm16(std::size_t n) {
  std::mt19937 rng(17);
  std::normal_distribution<double> noise(0.0, 30.0);
  Bytes b;
  for (std::size_t i = 0; b.size() < n; ++i) {
    const double v = 8000 * std::sin(i * 0.031) + 3000 * std::sin(i * 0.0071) + noise(rng);
    append_value(b, static_cast<std::int16_t>(v));
  }
  b.resize(n);
  return b;
}

// 24-byte records: sequence number, time, one of five 8-letter codes, a price walk,
// a quantity and padding.
inline Bytes records24(std::size_t n) {
  std::mt19937 rng(19);
  static const char* codes[] = {"ALPHAAAA", "BRAVOBBB", "CHARLIEC", "DELTADDD", "ECHOEEEE"};
  Bytes b;
  std::uint32_t time = 1000000;
  std::int32_t price = 50000;
  for (std::uint32_t seq = 0; b.size() < n; ++seq) {
    time += 1 + rng() % 500;
    price += static_cast<std::int32_t>(rng() % 21) - 10;
    append_value(b, seq);
    append_value(b, time);
    const char* code = codes[rng() % 5];
    b.insert(b.end(), code, code + 8);
    append_value(b, price);
    append_value(b, static_cast<std::uint16_t>(100 * (1 + rng() % 9)));
    append_value(b, std::uint16_t{0});
  }
  b.resize(n);
  return b;
}

}  // namespace zarvin::codec::testing
