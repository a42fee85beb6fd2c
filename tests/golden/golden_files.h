// Golden streams: the fixture list shared by the tests and the generator, and the hex
// file format they are kept in (two hex digits per byte, whitespace ignored, lines that
// start with '#' are comments).
#pragma once

#include <cctype>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "compress/variant.h"
#include "orchestrator/segment_options.h"

namespace zarvin::golden {

using Bytes = std::vector<std::uint8_t>;

// A container fixture: <name>.input.hex compressed by `variant` from `phase` gives
// <name>.zrvn.hex.
struct ContainerCase {
  const char* name;
  Variant variant;
  std::uint32_t phase;
  std::uint32_t strategy;  // what the header must say
};

inline constexpr ContainerCase kContainerCases[] = {
    {"default-stored", Variant::kDefault, 0, 0},
    {"default-flowing-river", Variant::kDefault, 0, 1},
    {"default-repeated-waves", Variant::kDefault, 0, 2},
    {"default-gentle-stream", Variant::kDefault, 0, 3},
    {"default-empty", Variant::kDefault, 0, 3},
    {"baseline-stored", Variant::kBaseline, 1, 0},
    {"baseline-flowing-river", Variant::kBaseline, 1, 1},
    {"baseline-repeated-waves", Variant::kBaseline, 1, 2},
    {"baseline-gentle-stream", Variant::kBaseline, 1, 3},
    {"baseline-balanced-path", Variant::kBaseline, 1, 4},
};

// A segment fixture: <name>.input.hex encoded with the driver's capacity (twice its
// length) gives <name>.payload.hex. Members are written by every configuration alike;
// records only with the pattern stage.
struct SegmentCase {
  const char* name;
  bool record;
};

inline constexpr SegmentCase kSegmentCases[] = {
    {"plain", false}, {"delta-rle", false}, {"rle", false}, {"delta", false}, {"linear-record", true},
};

// Record fixtures that the pattern stage does not reach at a small size: decoded only.
inline constexpr const char* kDecodeOnlyRecords[] = {"recursive-record", "modular-record"};

// Package fixtures: package/input.hex cut into kPackageSegment-byte segments gives
// package/<name>.zrgz.hex with each orchestrator program's segment options.
inline constexpr std::size_t kPackageSegment = 1024;
struct PackageBuild {
  const char* name;
  SegmentCodecOptions options;
};
inline constexpr PackageBuild kPackageBuilds[] = {
    {"orchestrator", kFloat32Segments}, {"orchestrator-gmp", kGmpSegments}, {"orchestrator-phase2", kPhase2Segments}};

inline std::string path(const std::string& relative) { return std::string(ZARVIN_GOLDEN_DIR) + "/" + relative; }

// The bytes of a hex file; nullopt when it is missing or not hex.
inline std::optional<Bytes> read_hex(const std::string& relative) {
  std::ifstream in(path(relative));
  if (!in) return std::nullopt;
  Bytes out;
  std::string line, digits;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '#') continue;
    for (char ch : line)
      if (!std::isspace(static_cast<unsigned char>(ch))) digits += ch;
  }
  if (digits.size() % 2 != 0) return std::nullopt;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    std::size_t used = 0;
    const std::string pair = digits.substr(i, 2);
    const unsigned long v = std::stoul(pair, &used, 16);
    if (used != 2) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(v));
  }
  return out;
}

// Writes `bytes` as hex, 32 bytes a line, under a comment line.
inline bool write_hex(const std::string& relative, const Bytes& bytes, const std::string& comment) {
  std::ofstream out(path(relative));
  out << "# " << comment << "\n";
  static const char* kDigits = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << kDigits[bytes[i] >> 4] << kDigits[bytes[i] & 15] << ((i % 32 == 31 || i + 1 == bytes.size()) ? "\n" : "");
  }
  return static_cast<bool>(out);
}

}  // namespace zarvin::golden
