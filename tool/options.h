// The zarvin command line, parsed into one plain record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "engine/codec/levels.h"

namespace zarvin::tool {

// The levels are the codec's: -1 (fastest) to -19 (smallest), default -3.
inline constexpr int kDefaultLevel = codec::kDefaultLevel;
inline constexpr int kMinLevel = codec::kMinLevel;
inline constexpr int kMaxLevel = codec::kMaxLevel;
inline constexpr unsigned kMaxThreads = 1024;

inline constexpr std::string_view kSuffix = ".zrv";
inline constexpr std::string_view kStdinName = "-";

enum class Mode { kCompress, kDecompress, kTest, kList, kBench, kHelp, kVersion };
enum class ProgressMode { kAuto, kOn, kOff };

struct Options {
  Mode mode = Mode::kCompress;
  bool to_stdout = false;      // -c: every output to standard output
  std::string output;          // -o FILE: every output into this one file (empty: none)
  bool remove_source = false;  // --rm
  bool force = false;          // -f
  int level = kDefaultLevel;   // -1 .. -19
  unsigned threads = 0;        // -T N; 0: every usable core
  ProgressMode progress = ProgressMode::kAuto;
  int verbosity = 1;           // 0 with -q, 2 with -v
  bool json = false;           // --json (with -l and -b)
  std::vector<std::string> files;  // in order; "-" is standard input
};

// The one-line usage ("Usage: zarvin [OPTIONS] [FILE...]").
[[nodiscard]] std::string usage_line();
// The full --help text.
[[nodiscard]] std::string help_text();
// The --version text, one line.
[[nodiscard]] std::string version_text();

// Parses argv[1..] as gzip and zstd users expect: clustered short options (-dcf), a
// level as digits (-19 is level 19), -T4 or -T 4 or --threads=4, -o FILE or -oFILE,
// "--" ends the options, "-" names standard input (and "-o -" standard output, as -c).
// No FILE: standard input. Fails
// (kInvalidArgument, with the message to print) for an unknown option, a missing or
// malformed value, or options that contradict each other.
[[nodiscard]] Result<Options> parse_options(const std::vector<std::string>& args);

}  // namespace zarvin::tool
