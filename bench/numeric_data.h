// Numeric inputs for the codec benchmarks, the kinds of data whose values a byte-oriented
// coder does not see: a 32-bit integer sensor series, a float series, 16-bit stereo audio
// and a table of fixed-width records. Deterministic (own generator, fixed seeds).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zarvin::bench {

using NumericBytes = std::vector<std::uint8_t>;

// xorshift64* with a Box-Muller normal, so no library generator's sequence matters.
class NumericRandom {
 public:
  explicit NumericRandom(std::uint64_t seed) : s_(seed | 1) {}
  std::uint64_t next() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return s_ * 2685821657736338717ull;
  }
  double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  double normal() {
    const double u = uniform() + 1e-300;
    const double v = uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
  }

 private:
  std::uint64_t s_;
};

template <typename T>
void put_value(NumericBytes& out, T v) {
  std::uint8_t raw[sizeof(T)];
  std::memcpy(raw, &v, sizeof(T));
  out.insert(out.end(), raw, raw + sizeof(T));
}

// Readings of a sensor as 32-bit integers: a slow daily swing, a random drift and noise.
inline NumericBytes int32_series(std::size_t bytes) {
  NumericRandom r(101);
  NumericBytes out;
  out.reserve(bytes + 4);
  double drift = 0;
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    drift += r.normal() * 2.0;
    const double v = 250000 + 40000 * std::sin(static_cast<double>(i) * 2e-5) + drift + r.normal() * 25.0;
    put_value(out, static_cast<std::int32_t>(std::lround(v)));
  }
  out.resize(bytes);
  return out;
}

// Temperatures as 32-bit floats: a swing, a drift and measurement noise in the low bits.
inline NumericBytes float_series(std::size_t bytes) {
  NumericRandom r(202);
  NumericBytes out;
  out.reserve(bytes + 4);
  double drift = 0;
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    drift = drift * 0.999 + r.normal() * 0.01;
    const double v = 18.0 + 6.0 * std::sin(static_cast<double>(i) * 1e-4) + drift + r.normal() * 0.02;
    put_value(out, static_cast<float>(v));
  }
  out.resize(bytes);
  return out;
}

// 16-bit stereo audio at 44.1 kHz: a few tones whose loudness changes, the channels
// correlated, and a noise floor.
inline NumericBytes pcm16_stereo(std::size_t bytes) {
  NumericRandom r(303);
  NumericBytes out;
  out.reserve(bytes + 4);
  double env = 0.5;
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    const double t = static_cast<double>(i) / 44100.0;
    if (i % 4410 == 0) env = std::min(1.0, std::max(0.05, env + r.normal() * 0.1));
    const double tone = std::sin(6.283185307179586 * 220.0 * t) + 0.5 * std::sin(6.283185307179586 * 330.0 * t) +
                        0.25 * std::sin(6.283185307179586 * 587.0 * t + 0.3 * std::sin(t));
    const double left = 7000.0 * env * tone + r.normal() * 60.0;
    const double right = 0.8 * left + 1500.0 * env * std::sin(6.283185307179586 * 440.0 * t) + r.normal() * 60.0;
    put_value(out, static_cast<std::int16_t>(std::lround(std::max(-32768.0, std::min(32767.0, left)))));
    put_value(out, static_cast<std::int16_t>(std::lround(std::max(-32768.0, std::min(32767.0, right)))));
  }
  out.resize(bytes);
  return out;
}

// A table of 32-byte trade records: sequence number, time in microseconds, instrument
// (one of 40 eight-letter codes), price as a float walk, quantity, side and flags.
inline NumericBytes fixed_records(std::size_t bytes) {
  NumericRandom r(404);
  NumericBytes out;
  out.reserve(bytes + 32);
  std::vector<std::string> codes;
  for (int k = 0; k < 40; ++k) {
    std::string c = "INST";
    for (int j = 0; j < 4; ++j) c.push_back(static_cast<char>('A' + (k * 7 + j * 3) % 26));
    codes.push_back(c);
  }
  std::vector<double> prices(codes.size(), 100.0);
  std::uint64_t time_us = 1700000000000000ull;
  for (std::uint32_t seq = 0; out.size() < bytes; ++seq) {
    const std::size_t k = static_cast<std::size_t>(r.uniform() * r.uniform() * static_cast<double>(codes.size()));
    prices[k] = std::max(1.0, prices[k] + r.normal() * 0.05);
    time_us += 1 + static_cast<std::uint64_t>(r.uniform() * 2000);
    put_value(out, seq);
    put_value(out, time_us);
    out.insert(out.end(), codes[k].begin(), codes[k].end());
    put_value(out, static_cast<float>(std::round(prices[k] * 100.0) / 100.0));
    put_value(out, static_cast<std::uint32_t>(1 + (r.next() % 50) * 100));
    out.push_back(static_cast<std::uint8_t>(r.next() & 1));  // side
    out.push_back(static_cast<std::uint8_t>(r.uniform() < 0.95 ? 0 : 1 + r.next() % 4));  // flags
    put_value(out, std::uint16_t{0});  // padding
  }
  out.resize(bytes);
  return out;
}

}  // namespace zarvin::bench
