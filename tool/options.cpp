// Command-line parsing of the zarvin tool.
#include "tool/options.h"

#include <charconv>
#include <cstdlib>
#include <optional>

#include "tool/version.h"

namespace zarvin::tool {
namespace {

// Turns the argument words, the program's name and two environment variables into one checked
// Options record, or the message of the first error. parse_options seeds a Parser with the
// environment and then the name, and run() walks the words left to right, so a later setting
// overwrites an earlier one. The set_ functions check a text before storing it and serve several
// spellings of the same option. Rules that join several options wait until the last word is read,
// because options may come in any order.
Status bad(std::string message) { return {StatusCode::kInvalidArgument, std::move(message)}; }

// Accepts a text only when it is decimal digits from end to end: "4x" stops before the end, "-4"
// and "+4" do not start with a digit, and a number too large for unsigned sets ec. Leading zeros
// pass, so "007" is 7.
std::optional<unsigned> parse_count(std::string_view text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Shared by -T, --threads and ZARVIN_NBTHREADS. 0 is stored as it is and still means every core;
// turning it into a number is left to the reader of Options.
Status set_threads(Options& o, std::string_view text) {
  const std::optional<unsigned> n = parse_count(text);
  if (!n || *n > kMaxThreads) {
    return bad("invalid thread count '" + std::string(text) + "' (0 to " + std::to_string(kMaxThreads) +
               ", 0: every core)");
  }
  o.threads = *n;
  return {};
}

// The ordinary levels are stored as positive numbers and the dash belongs to the command line, so
// it is added here. The fast bound is stored negative and is negated to show as N.
std::string level_range() { return "levels are -" + std::to_string(kMinLevel) + " to -" + std::to_string(kMaxLevel); }
std::string fast_range() { return "fast levels are --fast=1 to --fast=" + std::to_string(-kMinFastLevel); }

// "-19" arrives here as "19" and is stored as 19; below zero, o.level means a fast level.
Status set_level(Options& o, std::string_view digits) {
  const std::optional<unsigned> n = parse_count(digits);
  if (!n || *n < static_cast<unsigned>(kMinLevel) || *n > static_cast<unsigned>(kMaxLevel)) {
    return bad("invalid level -" + std::string(digits) + " (" + level_range() + ")");
  }
  o.level = static_cast<int>(*n);
  // Recorded apart from the value, since an explicit -3 would otherwise look the same as no level
  // at all when the default is 3.
  o.level_given = true;
  return {};
}

// --fast[=N]: the fast level -N (--fast alone: -1).
Status set_fast(Options& o, std::optional<std::string> value) {
  // Stays 1 for a bare --fast. "--fast=" is different: it carries an empty value, which
  // parse_count refuses.
  unsigned n = 1;
  if (value) {
    const std::optional<unsigned> v = parse_count(*value);
    // The bound is checked while the number is still unsigned, so the cast and negation below
    // cannot overflow.
    if (!v || *v == 0 || *v > static_cast<unsigned>(-kMinFastLevel)) {
      return bad("invalid level --fast=" + *value + " (" + fast_range() + ")");
    }
    n = *v;
  }
  o.level = -static_cast<int>(n);
  o.level_given = true;
  return {};
}

// ZARVIN_CLEVEL: a level as the command line writes it without its dash ("3"), or a fast
// level as a negative number ("-2").
Status set_environment_level(Options& o, const std::string& text) {
  // One leading dash selects the fast levels and is cut off before the digits are read, so "3"
  // gives 3 and "-2" gives -2. A variable that is set but empty, or just "-", leaves no digits and
  // is refused.
  const bool negative = !text.empty() && text[0] == '-';
  const std::optional<unsigned> n = parse_count(std::string_view(text).substr(negative ? 1 : 0));
  // n is tested first, so neither branch reads an empty optional.
  const bool fits = n && (negative ? *n >= 1 && static_cast<int>(*n) <= -kMinFastLevel
                                   : *n >= static_cast<unsigned>(kMinLevel) && *n <= static_cast<unsigned>(kMaxLevel));
  if (!fits) {
    return bad("ZARVIN_CLEVEL: invalid level '" + text + "' (" + std::to_string(kMinLevel) + " to " +
               std::to_string(kMaxLevel) + ", or -1 to " + std::to_string(kMinFastLevel) + " for the fast levels)");
  }
  o.level = negative ? -static_cast<int>(*n) : static_cast<int>(*n);
  o.level_given = true;
  return {};
}

// An empty o.suffix means the format's own suffix, so an empty text cannot be stored as a choice.
// A '/' would move the output into another directory. No leading dot is required.
Status set_suffix(Options& o, std::string_view text) {
  if (text.empty() || text.find('/') != std::string_view::npos) {
    return bad("invalid suffix '" + std::string(text) + "' (not empty, no '/')");
  }
  o.suffix = std::string(text);
  return {};
}

Status set_format(Options& o, std::string_view text) {
  const std::optional<StreamFormat> f = parse_format_name(text);
  if (!f) return bad("unknown format '" + std::string(text) + "' (zrv, gzip or zstd)");
  o.format = *f;
  return {};
}

// -l, -t and -b each pick an action of their own; -d and -z only choose the direction
// (checked once every option is read).
Status set_action(Options& o, Mode mode) {
  // Compress and decompress count as no action chosen yet. Repeating an action passes, as in -tt,
  // while -l -t fails because the second call finds kList already set.
  if (o.mode != Mode::kCompress && o.mode != Mode::kDecompress && o.mode != mode) {
    return bad("-l, -t and -b exclude each other");
  }
  o.mode = mode;
  return {};
}

// State of one pass over the words. It refers to the caller's vector, which must outlive it.
// Direction is kept in two flags rather than in o.mode, because -d may also come from the
// program's name or stand beside -t or -l, and the conflicts can be judged only at the end.
struct Parser {
  explicit Parser(const std::vector<std::string>& a) : args(a) {}

  const std::vector<std::string>& args;
  // Index of the first unread word. Options that take a separate value advance it too, so run()
  // does not see that value as a file or option.
  std::size_t next = 0;
  Options o;
  bool help = false;
  bool version = false;
  bool decompress = false;  // -d: the direction of a write, or implied by -t and -l
  bool compress = false;    // -z: the default direction, said out loud
  // Needed because --format=zrv leaves o.format at its default, yet must still be refused when not
  // compressing.
  bool format_given = false;

  // The value of an option that takes one: the rest of the word, else the next word.
  std::optional<std::string> value(std::string_view rest) {
    // "-T4" gives "4" and a final "-T" takes the next word, whatever it looks like: "-o -" relies
    // on this. With no word left, the caller reports the missing value.
    if (!rest.empty()) return std::string(rest);
    if (next < args.size()) return args[next++];
    return std::nullopt;
  }

  // Names must match in full; abbreviations are unknown options.
  Status long_option(std::string_view word) {
    std::string_view name = word.substr(2);
    std::optional<std::string> attached;
    // Splits at the first '=', so "--suffix=a=b" has the value "a=b". "--output=" yields an empty
    // value, which is not the same as having none.
    if (const std::size_t eq = name.find('='); eq != std::string_view::npos) {
      attached = std::string(name.substr(eq + 1));
      name = name.substr(0, eq);
    }
    // Also the common source of the "takes no value" error: nothing is written when a value is
    // attached.
    const auto flag = [&](bool& field, bool v) -> Status {
      if (attached) return bad("option '--" + std::string(name) + "' takes no value");
      field = v;
      return {};
    };
    // An attached value wins even when empty, so "--threads=" is refused instead of swallowing the
    // next word.
    const auto needs_value = [&]() -> std::optional<std::string> {
      if (attached) return attached;
      if (next < args.size()) return args[next++];
      return std::nullopt;
    };
    // A target for flag() where it is called just for its error; those calls happen only with a
    // value attached, so it is never written.
    bool unused = false;
    if (name == "decompress" || name == "uncompress") return flag(decompress, true);
    if (name == "compress") return flag(compress, true);
    if (name == "stdout" || name == "to-stdout") return flag(o.to_stdout, true);
    if (name == "force") return flag(o.force, true);
    if (name == "rm") return flag(o.remove_source, true);
    // Shares one field with --rm, so the later of the two decides.
    if (name == "keep") return flag(o.remove_source, false);
    if (name == "json") return flag(o.json, true);
    if (name == "html") return flag(o.html, true);
    if (name == "recursive") return flag(o.recursive, true);
    if (name == "rsyncable") return flag(o.rsyncable, true);
    if (name == "best") {
      if (attached) return flag(unused, true);
      o.level = kMaxLevel;
      o.level_given = true;
      return {};
    }
    // Only an attached value counts: in "--fast 3" the 3 is a file name.
    if (name == "fast") return set_fast(o, attached);
    if (name == "name" || name == "no-name") {
      if (attached) return flag(unused, true);
      o.names = name == "name" ? NameMode::kStore : NameMode::kNoStore;
      return {};
    }
    if (name == "suffix") {
      const std::optional<std::string> v = needs_value();
      if (!v) return bad("option '--suffix' needs a value");
      return set_suffix(o, *v);
    }
    if (name == "format") {
      // The next word is not taken as the value, so "--format gzip" fails here rather than reading
      // gzip as the format.
      if (!attached) return bad("option '--format' needs a value (--format=zrv, gzip or zstd)");
      format_given = true;
      return set_format(o, *attached);
    }
    if (name == "help") return flag(help, true);
    if (name == "version") return flag(version, true);
    if (name == "test") return attached ? flag(unused, true) : set_action(o, Mode::kTest);
    if (name == "list") return attached ? flag(unused, true) : set_action(o, Mode::kList);
    if (name == "bench") return attached ? flag(unused, true) : set_action(o, Mode::kBench);
    if (name == "quiet" || name == "verbose") {
      if (attached) return flag(unused, true);
      o.verbosity = name == "quiet" ? 0 : 2;
      return {};
    }
    if (name == "color" || name == "no-color") {
      if (attached) return flag(unused, true);
      o.color = name == "color" ? ColorMode::kOn : ColorMode::kOff;
      return {};
    }
    if (name == "progress" || name == "no-progress") {
      if (attached) return flag(unused, true);
      o.progress = name == "progress" ? ProgressMode::kOn : ProgressMode::kOff;
      return {};
    }
    if (name == "threads") {
      const std::optional<std::string> v = needs_value();
      if (!v) return bad("option '--threads' needs a value");
      return set_threads(o, *v);
    }
    if (name == "output") {
      const std::optional<std::string> v = needs_value();
      // An empty output name means no -o in Options, so it cannot be accepted as a file.
      if (!v || v->empty()) return bad("option '--output' needs a file name");
      o.output = *v;
      return {};
    }
    return bad("unknown option '" + std::string(word) + "'");
  }

  // Letters take effect from left to right. One that takes a value uses up the rest of the word
  // and returns, so it has to come last in a cluster: -dT4 works, while -T4d has the malformed
  // count "4d".
  Status short_options(std::string_view word) {
    for (std::size_t i = 1; i < word.size(); ++i) {
      const char c = word[i];
      if (c >= '0' && c <= '9') {
        // Takes the whole run of digits as one level. In "-19v", i is 1 and j stops at 3, so
        // set_level gets "19"; i becomes 2 and the loop's increment moves on to 'v'.
        std::size_t j = i;
        while (j < word.size() && word[j] >= '0' && word[j] <= '9') ++j;
        if (Status s = set_level(o, word.substr(i, j - i)); !s) return s;
        i = j - 1;
        continue;
      }
      switch (c) {
        case 'd': decompress = true; break;
        case 'z': compress = true; break;
        case 'c': o.to_stdout = true; break;
        case 'f': o.force = true; break;
        case 'k': o.remove_source = false; break;
        case 'r': o.recursive = true; break;
        case 'n': o.names = NameMode::kNoStore; break;
        case 'N': o.names = NameMode::kStore; break;
        case 'S': {
          // When the letter ends the word, i + 1 equals its length and substr gives an empty view,
          // which sends value() to the next word.
          const std::optional<std::string> v = value(word.substr(i + 1));
          if (!v) return bad("option '-S' needs a suffix");
          return set_suffix(o, *v);
        }
        case 'q': o.verbosity = 0; break;
        case 'v': o.verbosity = 2; break;
        case 'h': help = true; break;
        case 'V': version = true; break;
        case 't': if (Status s = set_action(o, Mode::kTest); !s) return s; break;
        case 'l': if (Status s = set_action(o, Mode::kList); !s) return s; break;
        case 'b': if (Status s = set_action(o, Mode::kBench); !s) return s; break;
        case 'T': {
          const std::optional<std::string> v = value(word.substr(i + 1));
          if (!v) return bad("option '-T' needs a value");
          return set_threads(o, *v);
        }
        case 'o': {
          const std::optional<std::string> v = value(word.substr(i + 1));
          if (!v || v->empty()) return bad("option '-o' needs a file name");
          o.output = *v;
          return {};
        }
        default: return bad("unknown option '-" + std::string(1, c) + "'");
      }
    }
    return {};
  }

  Status run() {
    bool options_end = false;
    while (next < args.size()) {
      // Advanced before the word is handled, so a value lookup starts at the word after it.
      const std::string& word = args[next++];
      // "-" and the empty word are too short to be options and count as files. Files and options
      // may be mixed until "--"; after it even "-d" is a file, and so is a second "--".
      if (options_end || word.size() < 2 || word[0] != '-') {
        o.files.push_back(word);
      } else if (word == "--") {
        options_end = true;
      } else if (word[1] == '-') {
        if (Status s = long_option(word); !s) return s;
      } else {
        if (Status s = short_options(word); !s) return s;
      }
    }
    return {};
  }
};

// The name the program was run by, without its directory.
std::string_view program_name(std::string_view argv0) {
  // "/usr/bin/zarvincat" gives "zarvincat"; a name without a slash is used whole. The result is a
  // view into the argument, which must stay alive.
  const std::size_t slash = argv0.rfind('/');
  return slash == std::string_view::npos ? argv0 : argv0.substr(slash + 1);
}

}  // namespace

std::string usage_line() { return "Usage: zarvin [OPTIONS] [FILE...]"; }

std::string version_text() { return std::string("zarvin ") + kToolVersion; }

// The level bounds in the .zrv lines come from the constants and follow them. The gzip and zstd
// ranges and defaults are plain text and have to be edited by hand.
std::string help_text() {
  return usage_line() +
         "\n"
         "Compresses each FILE to FILE.zrv (kept unless --rm); with -d restores FILE.zrv to FILE.\n"
         "-d, -t and -l read .zrv, gzip and zstd input, told by its first bytes.\n"
         "No FILE, or '-': standard input to standard output.\n"
         "Run as unzarvin it restores (-d), as zarvincat it restores to standard output (-dc).\n"
         "\n"
         "  -z, --compress     compress (the default)\n"
         "  -d, --decompress   restore instead of compress; FILE.zrv, .gz, .zst to FILE,\n"
         "                     .tgz and .tzst to .tar\n"
         "      --format=F     write format F: zrv (the default), gzip (.gz) or zstd (.zst)\n"
         "  -c, --stdout       write to standard output, keep every file\n"
         "  -o FILE            write everything into FILE ('-': standard output)\n"
         "      --rm           remove each source once its output is written and checked\n"
         "                     (with -o: every source, once the whole FILE is)\n"
         "  -k, --keep         keep the sources (the default)\n"
         "  -f, --force        overwrite outputs; write compressed data to a terminal;\n"
         "                     write an output beside a symbolic link or --rm it (only\n"
         "                     reading one, as -c, -t, -l and -b do, needs no -f);\n"
         "                     read devices\n"
         "  -r, --recursive    the regular files inside each directory FILE, at any depth\n"
         "                     (symbolic links not followed)\n"
         "  -S SUF, --suffix=SUF  the suffix written instead of .zrv (.gz, .zst), and\n"
         "                     removed when restoring\n"
         "  -n, --no-name      gzip output: store no name and time; restoring: take the\n"
         "                     name from FILE and the time from FILE (the default)\n"
         "  -N, --name         gzip output: store the name and time (the default);\n"
         "                     restoring gzip: use the stored name (beside FILE) and time.\n"
         "                     .zrv and zstd store neither: -N restores nothing there\n"
         "  -t, --test         decode and check, write nothing\n"
         "  -l, --list         frames, segments by kind, sizes and ratio of each FILE;\n"
         "                     with -v each frame and a map of the segment kinds\n"
         "  -b, --bench        benchmark FILEs in memory against zlib -9 and libdeflate -9\n"
         "      --json         machine-readable output of -l and -b\n"
         "      --html         -l: one HTML page picturing how each segment was stored\n"
         "      --color        -l -v: draw the maps as coloured strips (the default when\n"
         "                     standard output is a terminal); --no-color: as letters\n"
         "  -1 .. -" + std::to_string(kMaxLevel) + "          level: faster to smaller (default -" + std::to_string(kDefaultLevel) +
         "; gzip output: 1 to 12,\n"
         "                     default 6; zstd output: as given, default 3)\n"
         "      --fast[=N]     faster than -1: level -N, N from 1 to " + std::to_string(-kMinFastLevel) + " (default 1)\n"
         "      --best         the highest level (-" + std::to_string(kMaxLevel) + ")\n"
         "      --rsyncable    gzip and zstd output: cut where the content says, so that an\n"
         "                     edit changes only the output near it (.zrv: refused, its\n"
         "                     frames have a fixed length)\n"
         "  -T N, --threads=N  worker threads; 0: every usable core (default)\n"
         "      --progress     show progress on standard error\n"
         "      --no-progress  never show progress (default: only on a terminal, for long runs)\n"
         "  -q, --quiet        no notes, only errors\n"
         "  -v, --verbose      a line per file (sizes and ratio)\n"
         "  -h, --help         this text\n"
         "  -V, --version      the version\n"
         "\n"
         "Environment: ZARVIN_CLEVEL (a level, as 3) and ZARVIN_NBTHREADS (as -T); the\n"
         "command line wins; a malformed value is refused.\n"
         "Exit status: 0 when everything succeeded, 1 when anything failed.\n";
}

// The values are copied into strings. An unset variable leaves its field empty, while one set to
// "" is passed on and refused by the parser.
Invocation invocation_of(const char* argv0) {
  Invocation inv;
  if (argv0) inv.program = argv0;
  if (const char* v = std::getenv("ZARVIN_CLEVEL")) inv.level = v;
  if (const char* v = std::getenv("ZARVIN_NBTHREADS")) inv.threads = v;
  return inv;
}

Result<Options> parse_options(const std::vector<std::string>& args, const Invocation& invocation) {
  Parser p(args);
  // The environment's defaults first, so that every flag overrides them.
  if (invocation.level) {
    // Returned before any argument is looked at, so a malformed variable makes even --help fail.
    if (Status s = set_environment_level(p.o, *invocation.level); !s) return s;
  }
  if (invocation.threads) {
    if (Status s = set_threads(p.o, *invocation.threads); !s) {
      // set_threads words its error for the command line; the prefix tells the user that the value
      // came from the environment.
      return bad("ZARVIN_NBTHREADS: " + s.message());
    }
  }
  const std::string_view program = program_name(invocation.program);
  const bool cat = program == "zarvincat";
  // The name acts exactly like a -d, so "unzarvin -z" is refused below as a contradiction.
  if (cat || program == "unzarvin") p.decompress = true;
  if (Status s = p.run(); !s) return s;
  Options o = std::move(p.o);
  // Comes before the consistency checks, so "-z -d --help" still prints the help; an unknown
  // option has already failed in run(). Help wins over version.
  if (p.help) {
    o.mode = Mode::kHelp;
    return o;
  }
  if (p.version) {
    o.mode = Mode::kVersion;
    return o;
  }
  // Compressing is already the default, so -z has no effect beyond this check. It is accepted with
  // -b.
  if (p.compress && (p.decompress || o.mode == Mode::kTest || o.mode == Mode::kList)) {
    return bad("-z excludes -d, -t and -l");
  }
  if (p.decompress && o.mode == Mode::kBench) return bad("-d does not apply to -b, which compresses");
  // With -t or -l the mode stays as it is: they read compressed input anyway, so -d adds nothing.
  if (p.decompress && o.mode == Mode::kCompress) o.mode = Mode::kDecompress;
  // zarvincat writes to standard output, as -dc.
  if (cat && o.mode == Mode::kDecompress && o.output.empty()) o.to_stdout = true;
  // From here on o.mode is final, so the checks can rely on it.
  if (p.format_given && o.mode != Mode::kCompress) {
    return bad("--format applies when compressing (every format is read by its magic)");
  }
  if (o.rsyncable && o.mode != Mode::kCompress) return bad("--rsyncable applies when compressing");
  // The default format is .zrv, so --rsyncable without a --format ends here too.
  if (o.rsyncable && o.format == StreamFormat::kZrv) {
    return bad("--rsyncable needs --format=gzip or --format=zstd: .zrv frames have a fixed length, so "
               "an edit shifts every frame after it");
  }
  // Tested before "-" is translated, so "-c -o -" is refused as well. zarvincat with -o FILE
  // passes, because its implied -c was set only when no output was named.
  if (o.to_stdout && !o.output.empty()) return bad("-c and -o exclude each other");
  // -o - is standard output, as -c (a file named "-" is written as -o ./-).
  if (o.output == kStdinName) {
    // Clearing the name leaves a single way to say standard output, so later code need not compare
    // with "-".
    o.output.clear();
    o.to_stdout = true;
  }
  const bool writes = o.mode == Mode::kCompress || o.mode == Mode::kDecompress;
  // "zarvincat -t" gets through, since the name sets to_stdout only when decompressing.
  if (!writes && (o.to_stdout || !o.output.empty())) return bad("-c and -o only apply when writing output");
  if (!writes && o.remove_source) return bad("--rm only applies when writing output");
  if (o.json && o.mode != Mode::kList && o.mode != Mode::kBench) return bad("--json applies to -l and -b");
  if (o.html && o.mode != Mode::kList) return bad("--html applies to -l");
  if (o.html && o.json) return bad("--html and --json exclude each other");
  // Must precede the default below, which would otherwise turn a bare -b into a benchmark of
  // standard input.
  if (o.mode == Mode::kBench && o.files.empty()) return bad("-b needs at least one FILE");
  // Past this point the list has at least one entry; the help and version results returned earlier
  // may have none.
  if (o.files.empty()) o.files.emplace_back(kStdinName);
  return o;
}

}  // namespace zarvin::tool
