// Turns a short recipe of fuzzer bytes into a long, structured buffer, so a few mutated
// bytes can describe what the encoders tell apart: long runs, staircases, arithmetic
// ramps, Fibonacci-like and periodic stretches, smooth random walks, polynomials, noise,
// and a formula that holds for a prefix and then breaks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/byte_reader.h"

namespace zarvin::fuzz {

// Recipe of one piece: opcode (u8), length - 1 (u16), length shift (u8, low 2 bits),
// then the piece's parameters as listed.
enum class Piece : std::uint8_t {
  kLiteral,    // bytes of the recipe as they are
  kRun,        // value u8
  kRamp,       // start u8, step u8: start + step * i (mod 256)
  kFibonacci,  // a u8, b u8: x[i] = x[i-1] + x[i-2] (mod 256)
  kCycle,      // period u8 (2 + p % 15), then that many bytes
  kNoise,      // seed u32: uniform bytes
  kStaircase,  // value u8, stair u16 (1 + s % 2048): runs counting up by one
  kWalk,       // seed u32, spread u8 (1 + s % 16), start u8: small random steps
  kQuadratic,  // a u8: a + i * (i - 1) / 2 (mod 256)
  kPerturb,    // position u32, xor u8: changes one byte already written (no length)
  kCount
};

// Small, fast generator for the noise and walk pieces (xorshift32; never seeded with 0).
class PieceRandom {
 public:
  explicit PieceRandom(std::uint32_t seed) : state_(seed == 0 ? 0x9E3779B9u : seed) {}
  std::uint8_t next() noexcept {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<std::uint8_t>(state_ >> 24);
  }

 private:
  std::uint32_t state_;
};

// Reads pieces until the recipe ends or `max_size` bytes are built.
inline std::vector<std::uint8_t> shape_input(ByteReader& in, std::size_t max_size) {
  std::vector<std::uint8_t> out;
  while (!in.empty() && out.size() < max_size) {
    const auto piece = static_cast<Piece>(in.u8() % static_cast<int>(Piece::kCount));
    const std::size_t room = max_size - out.size();
    std::size_t len = 0;
    if (piece != Piece::kPerturb) {
      len = (static_cast<std::size_t>(in.u16()) + 1) << (in.u8() & 3);
      if (len > room) len = room;
    }
    switch (piece) {
      case Piece::kLiteral: {
        const auto bytes = in.bytes(len);
        out.insert(out.end(), bytes.begin(), bytes.end());
        break;
      }
      case Piece::kRun:
        out.insert(out.end(), len, in.u8());
        break;
      case Piece::kRamp: {
        std::uint8_t x = in.u8();
        const std::uint8_t step = in.u8();
        for (std::size_t i = 0; i < len; ++i, x = static_cast<std::uint8_t>(x + step)) out.push_back(x);
        break;
      }
      case Piece::kFibonacci: {
        std::uint8_t a = in.u8();
        std::uint8_t b = in.u8();
        for (std::size_t i = 0; i < len; ++i) {
          out.push_back(a);
          const auto c = static_cast<std::uint8_t>(a + b);
          a = b;
          b = c;
        }
        break;
      }
      case Piece::kCycle: {
        const std::size_t period = 2 + in.u8() % 15;
        std::vector<std::uint8_t> cycle(period, 0);
        const auto given = in.bytes(period);
        std::copy(given.begin(), given.end(), cycle.begin());
        for (std::size_t i = 0; i < len; ++i) out.push_back(cycle[i % period]);
        break;
      }
      case Piece::kNoise: {
        PieceRandom rng(in.u32());
        for (std::size_t i = 0; i < len; ++i) out.push_back(rng.next());
        break;
      }
      case Piece::kStaircase: {
        std::uint8_t v = in.u8();
        const std::size_t stair = 1 + in.u16() % 2048;
        for (std::size_t i = 0; i < len; ++i) {
          if (i != 0 && i % stair == 0) ++v;
          out.push_back(v);
        }
        break;
      }
      case Piece::kWalk: {
        PieceRandom rng(in.u32());
        const int spread = 1 + in.u8() % 16;
        auto x = static_cast<int>(in.u8());
        for (std::size_t i = 0; i < len; ++i) {
          out.push_back(static_cast<std::uint8_t>(x));
          x = (x + static_cast<int>(rng.next() % (2 * spread + 1)) - spread) & 0xFF;
        }
        break;
      }
      case Piece::kQuadratic: {
        const std::uint8_t a = in.u8();
        for (std::size_t i = 0; i < len; ++i) out.push_back(static_cast<std::uint8_t>(a + i * (i - 1) / 2));
        break;
      }
      case Piece::kPerturb: {
        const std::uint32_t at = in.u32();
        const std::uint8_t x = in.u8();
        if (!out.empty()) out[at % out.size()] ^= static_cast<std::uint8_t>(x | 1);
        break;
      }
      case Piece::kCount:
        break;
    }
  }
  return out;
}

// Seed-side builder of recipes, in the layout shape_input reads.
class Recipe {
 public:
  static constexpr std::size_t kLongestPiece = std::size_t{65536} << 3;

  // A piece of exactly `len` bytes: up to 65,536, or a multiple of 2, 4 or 8 up to 65,536
  // times that (kLongestPiece at most). The shift is chosen here; a length the layout cannot
  // hold is a fault in the seed, not a shorter piece.
  Recipe& piece(Piece p, std::size_t len) {
    unsigned shift = 0;
    while (shift < 3 && (len % (std::size_t{2} << shift) == 0) && (len >> shift) > 65536) ++shift;
    if (len == 0 || (len >> shift) > 65536) throw std::invalid_argument("recipe piece of " + std::to_string(len) + " bytes: out of the layout's reach");
    w_.u8(static_cast<std::uint8_t>(p)).u16((len >> shift) - 1).u8(shift);
    return *this;
  }
  Recipe& literal(std::span<const std::uint8_t> bytes) {
    piece(Piece::kLiteral, bytes.size());
    w_.bytes(bytes);
    return *this;
  }
  // A run of any length: as many pieces as it takes (restoring the same bytes).
  Recipe& run(std::size_t len, std::uint8_t v) {
    while (len > 0) {
      // Up to 65,536 bytes, or a multiple of 8: lengths a piece holds.
      const std::size_t part = len <= 65536 ? len : std::min(len, kLongestPiece) & ~std::size_t{7};
      piece(Piece::kRun, part).u8(v);
      len -= part;
    }
    return *this;
  }
  Recipe& ramp(std::size_t len, std::uint8_t start, std::uint8_t step) { return piece(Piece::kRamp, len).u8(start).u8(step); }
  Recipe& fibonacci(std::size_t len, std::uint8_t a, std::uint8_t b) { return piece(Piece::kFibonacci, len).u8(a).u8(b); }
  Recipe& cycle(std::size_t len, std::span<const std::uint8_t> bytes) {
    piece(Piece::kCycle, len).u8(bytes.size() - 2);
    w_.bytes(bytes);
    return *this;
  }
  Recipe& noise(std::size_t len, std::uint32_t seed) { return piece(Piece::kNoise, len).u32(seed); }
  Recipe& staircase(std::size_t len, std::uint8_t v, std::uint16_t stair) {
    return piece(Piece::kStaircase, len).u8(v).u16(stair - 1);
  }
  Recipe& walk(std::size_t len, std::uint32_t seed, std::uint8_t spread, std::uint8_t start) {
    return piece(Piece::kWalk, len).u32(seed).u8(spread - 1).u8(start);
  }
  Recipe& quadratic(std::size_t len, std::uint8_t a) { return piece(Piece::kQuadratic, len).u8(a); }
  Recipe& perturb(std::uint32_t at, std::uint8_t x) {
    w_.u8(static_cast<std::uint8_t>(Piece::kPerturb)).u32(at).u8(x);
    return *this;
  }
  // The recipe behind `prefix` (the target's own leading fields).
  std::vector<std::uint8_t> bytes(const std::vector<std::uint8_t>& prefix = {}) const {
    std::vector<std::uint8_t> out = prefix;
    out.insert(out.end(), w_.get().begin(), w_.get().end());
    return out;
  }

 private:
  Recipe& u8(std::uint64_t v) {
    w_.u8(v);
    return *this;
  }
  Recipe& u16(std::uint64_t v) {
    w_.u16(v);
    return *this;
  }
  Recipe& u32(std::uint64_t v) {
    w_.u32(v);
    return *this;
  }
  ByteWriter w_;
};

}  // namespace zarvin::fuzz
