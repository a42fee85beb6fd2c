// Inputs and helpers of the library's tests: deterministic bytes that compress in
// different ways, and the C calls wrapped for vectors.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include <zarvin/zarvin.h>

namespace zarvin::api_test {

using Bytes = std::vector<std::uint8_t>;

// `n` bytes mixing text-like runs, a counter, repeats and noise, the same for every call.
inline Bytes mixed(std::size_t n, std::uint32_t seed = 1) {
  Bytes out(n);
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    switch ((i >> 13) & 3) {
      case 0: out[i] = static_cast<std::uint8_t>("the quick brown fox "[i % 20]); break;
      case 1: out[i] = static_cast<std::uint8_t>(i >> 4); break;
      case 2: out[i] = static_cast<std::uint8_t>(x >> 24); break;
      default: out[i] = static_cast<std::uint8_t>((x >> 29) == 0 ? x >> 16 : 7); break;
    }
  }
  return out;
}

// `a` followed by `b`.
inline Bytes concatenated(const Bytes& a, const Bytes& b) {
  Bytes out(a.size() + b.size());
  std::copy(a.begin(), a.end(), out.begin());
  std::copy(b.begin(), b.end(), out.begin() + static_cast<std::ptrdiff_t>(a.size()));
  return out;
}

// zarvin_compress into a vector of the bound's size, cut to the stream.
inline Bytes compressed(const Bytes& input, const zarvin_options* options = nullptr) {
  Bytes out(zarvin_compress_bound(input.size()));
  std::size_t size = 0;
  zarvin_error error;
  if (zarvin_compress(input.data(), input.size(), out.data(), out.size(), &size, options, &error) != ZARVIN_OK) {
    return {};
  }
  out.resize(size);
  return out;
}

}  // namespace zarvin::api_test
