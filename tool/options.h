// The zarvin command line, parsed into one plain record.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "engine/codec/levels.h"
#include "tool/input_format.h"

namespace zarvin::tool {

// The levels are the codec's: -1 (fastest) to -19 (smallest), default -3; --fast=N is
// the codec's fast level -N, down to kMinFastLevel.
inline constexpr int kDefaultLevel = codec::kDefaultLevel;
inline constexpr int kMinLevel = codec::kMinLevel;
inline constexpr int kMaxLevel = codec::kMaxLevel;
inline constexpr int kMinFastLevel = codec::kMinFastLevel;
inline constexpr unsigned kMaxThreads = 1024;

inline constexpr std::string_view kSuffix = ".zrv";
inline constexpr std::string_view kStdinName = "-";

enum class Mode { kCompress, kDecompress, kTest, kList, kBench, kHelp, kVersion };
enum class ProgressMode { kAuto, kOn, kOff };
enum class ColorMode { kAuto, kOn, kOff };
// -n / -N: whether a gzip header's name and time are written (compressing) or restored
// (decompressing). The ".zrv" and zstd formats store neither.
enum class NameMode { kDefault, kStore, kNoStore };

struct Options {
  Mode mode = Mode::kCompress;
  bool to_stdout = false;      // -c: every output to standard output
  std::string output;          // -o FILE: every output into this one file (empty: none)
  bool remove_source = false;  // --rm
  bool force = false;          // -f
  int level = kDefaultLevel;   // -1 .. -19, --fast (below 0), --best
  bool level_given = false;    // a level came from the command line or ZARVIN_CLEVEL
  StreamFormat format = StreamFormat::kZrv;  // --format (compressing)
  std::string suffix;          // -S SUF; empty: the format's own
  bool recursive = false;      // -r: the files inside each directory named
  NameMode names = NameMode::kDefault;
  bool rsyncable = false;      // --rsyncable (gzip and zstd output)
  unsigned threads = 0;        // -T N; 0: every usable core
  ProgressMode progress = ProgressMode::kAuto;
  int verbosity = 1;           // 0 with -q, 2 with -v
  bool json = false;           // --json (with -l and -b)
  bool html = false;           // --html (with -l): the picture
  ColorMode color = ColorMode::kAuto;  // --color, --no-color (-l -v's strips)
  std::vector<std::string> files;  // in order; "-" is standard input
};

// The one-line usage ("Usage: zarvin [OPTIONS] [FILE...]").
[[nodiscard]] std::string usage_line();
// The full --help text.
[[nodiscard]] std::string help_text();
// The --version text, one line.
[[nodiscard]] std::string version_text();

// What the process was started with besides its arguments: the name it was run by
// (argv[0]: "unzarvin" decompresses, "zarvincat" decompresses to standard output) and the
// environment's defaults, which the command line overrides.
struct Invocation {
  std::string program;                    // argv[0]
  std::optional<std::string> level;       // ZARVIN_CLEVEL
  std::optional<std::string> threads;     // ZARVIN_NBTHREADS
};
// The invocation of this process (argv[0] and getenv).
[[nodiscard]] Invocation invocation_of(const char* argv0);

// Parses argv[1..] as gzip and zstd users expect: clustered short options (-dcf), a
// level as digits (-19 is level 19), -T4 or -T 4 or --threads=4, -o FILE or -oFILE,
// "--" ends the options, "-" names standard input (and "-o -" standard output, as -c).
// No FILE: standard input. Fails
// (kInvalidArgument, with the message to print) for an unknown option, a missing or
// malformed value, or options that contradict each other; a malformed environment value
// is refused in the same way, naming the variable.
[[nodiscard]] Result<Options> parse_options(const std::vector<std::string>& args, const Invocation& invocation = {});

}  // namespace zarvin::tool
