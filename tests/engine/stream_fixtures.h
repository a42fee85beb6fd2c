// Inputs and helpers shared by the stream engine's tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/stream.h"

namespace zarvin::test {

using Bytes = std::vector<std::uint8_t>;

// Deterministic bytes of four kinds in 4 KiB stretches (runs, a ramp, text-like noise,
// full noise) from `seed`: every kind of segment outcome, and quick to compress.
inline Bytes mixed(std::size_t n, std::uint32_t seed = 1) {
  Bytes b(n);
  std::uint32_t s = seed;
  const auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return s >> 24;
  };
  for (std::size_t i = 0; i < n; ++i) {
    switch ((i >> 12) & 3) {
      case 0: b[i] = static_cast<std::uint8_t>((i >> 8) & 0xFF); break;
      case 1: b[i] = static_cast<std::uint8_t>(i & 0x7F); break;
      case 2: b[i] = static_cast<std::uint8_t>(next() % 64 + 32); break;
      default: b[i] = static_cast<std::uint8_t>(next()); break;
    }
  }
  return b;
}

// Deterministic noise: segments of it are stored as they are.
inline Bytes noise(std::size_t n, std::uint32_t seed = 1) {
  Bytes b(n);
  std::uint32_t s = seed;
  for (auto& v : b) {
    s = s * 1664525u + 1013904223u;
    v = static_cast<std::uint8_t>(s >> 24);
  }
  return b;
}

// Counts what it is given and keeps none of it.
class DiscardSink final : public ByteSink {
 public:
  Status write(std::span<const std::uint8_t> bytes) override {
    written += bytes.size();
    return {};
  }
  std::size_t written = 0;
};

inline Result<Bytes> compress_bytes(const Bytes& input, unsigned threads = 1, int level = codec::kDefaultLevel) {
  MemorySource in(input);
  MemorySink out;
  StreamCompressOptions options;
  options.level = level;
  options.threads = threads;
  if (Status s = compress_stream(in, out, options); !s) return s;
  return std::move(out.bytes());
}

inline Result<Bytes> decompress_bytes(const Bytes& stream, unsigned threads = 1) {
  MemorySource in(stream);
  MemorySink out;
  StreamDecompressOptions options;
  options.threads = threads;
  if (Status s = decompress_stream(in, out, options); !s) return s;
  return std::move(out.bytes());
}

inline Bytes concat(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

}  // namespace zarvin::test
