// The command line and the environment as parse_options reads them: the flags gzip and
// zstd users type, the names the program answers to, and what is refused.
#include "tool/options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zarvin::tool {
namespace {

// The default Invocation names no program and sets no variables, which keeps the flag tests
// independent of the environment they run in.
Result<Options> parse(std::vector<std::string> args, Invocation inv = {}) { return parse_options(args, inv); }

Invocation run_as(std::string program) {
  Invocation inv;
  inv.program = std::move(program);
  return inv;
}
// An empty optional stands for a variable that is not set, so a test can supply one of the two and
// leave the other out.
Invocation environment(std::optional<std::string> level, std::optional<std::string> threads) {
  Invocation inv;
  inv.level = std::move(level);
  inv.threads = std::move(threads);
  return inv;
}

// Each case pairs arguments with a predicate over the parsed options, so a row checks just the
// fields it is about.
TEST(Options, ReadsTheNewFlags) {
  struct Case {
    std::vector<std::string> args;
    std::function<bool(const Options&)> holds;
  };
  // Fast levels are stored as negative numbers, so --fast=7 becomes -7, while -2 is the ordinary
  // level 2. When two level flags are given the later one wins, as --best followed by -2 shows.
  // Choosing a format leaves level_given false, which keeps a default level distinct from a
  // requested one.
  const std::vector<Case> cases = {
      {{"-r", "d"}, [](const Options& o) { return o.recursive && o.files == std::vector<std::string>{"d"}; }},
      {{"--best"}, [](const Options& o) { return o.level == kMaxLevel && o.level_given; }},
      {{"--fast"}, [](const Options& o) { return o.level == -1; }},
      {{"--fast=7"}, [](const Options& o) { return o.level == -7 && o.level_given; }},
      {{"--best", "-2"}, [](const Options& o) { return o.level == 2; }},
      {{"-n"}, [](const Options& o) { return o.names == NameMode::kNoStore; }},
      {{"-dN"}, [](const Options& o) { return o.names == NameMode::kStore && o.mode == Mode::kDecompress; }},
      {{"-S", ".z"}, [](const Options& o) { return o.suffix == ".z"; }},
      {{"-S.z"}, [](const Options& o) { return o.suffix == ".z"; }},
      {{"--suffix=.z"}, [](const Options& o) { return o.suffix == ".z"; }},
      {{"--format=gzip"}, [](const Options& o) { return o.format == StreamFormat::kGzip && !o.level_given; }},
      {{"--format=zstd", "--rsyncable"}, [](const Options& o) { return o.format == StreamFormat::kZstd && o.rsyncable; }},
      {{}, [](const Options& o) { return o.level == kDefaultLevel && !o.level_given && o.threads == 0; }},
  };
  for (const Case& c : cases) {
    Result<Options> o = parse(c.args);
    // The last row has no arguments, so args[0] must not be touched without the empty check.
    ASSERT_TRUE(o.ok()) << (c.args.empty() ? "" : c.args[0]) << ": " << o.status().message();
    EXPECT_TRUE(c.holds(*o)) << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

TEST(Options, TheProgramNameAndTheEnvironmentSetDefaultsThatFlagsOverride) {
  // The directory part of the program path must not matter: this run uses a full path, the next a
  // bare name.
  Result<Options> o = parse({"x.zrv"}, run_as("/usr/bin/unzarvin"));
  ASSERT_TRUE(o.ok());
  EXPECT_EQ(o->mode, Mode::kDecompress);
  EXPECT_FALSE(o->to_stdout);
  o = parse({"x.zrv"}, run_as("zarvincat"));
  ASSERT_TRUE(o.ok());
  EXPECT_EQ(o->mode, Mode::kDecompress);
  EXPECT_TRUE(o->to_stdout);
  // An explicit mode flag replaces the mode implied by the program name.
  o = parse({"-t", "x.zrv"}, run_as("zarvincat"));
  ASSERT_TRUE(o.ok()) << o.status().message();
  EXPECT_EQ(o->mode, Mode::kTest);

  o = parse({}, environment("2", "3"));
  ASSERT_TRUE(o.ok());
  EXPECT_EQ(o->level, 2);
  // A level from the environment counts as given, just like one from a flag.
  EXPECT_TRUE(o->level_given);
  EXPECT_EQ(o->threads, 3u);
  // Both variables are still set here, so the 5 and the 1 can come only from the flags.
  o = parse({"-5", "-T1"}, environment("2", "3"));
  ASSERT_TRUE(o.ok());
  EXPECT_EQ(o->level, 5);
  EXPECT_EQ(o->threads, 1u);
}

TEST(Options, RefusesWithAReason) {
  struct Case {
    std::vector<std::string> args;
    Invocation inv;
    std::string message;
  };
  // The range is built from the constants, so this expected text follows them if the limits
  // change.
  const std::string levels = "levels are -" + std::to_string(kMinLevel) + " to -" + std::to_string(kMaxLevel);
  // In the environment a level is a plain number, so "-8" is read as a fast level one beyond the
  // limit of -7, not as a flag. An empty string after -S is a value that is present but invalid,
  // unlike --format with nothing after it, which is reported as missing.
  const std::vector<Case> cases = {
      {{}, environment("x", {}), "ZARVIN_CLEVEL: invalid level 'x' (1 to 19, or -1 to -7 for the fast levels)"},
      {{}, environment("0", {}), "ZARVIN_CLEVEL: invalid level '0'"},
      {{}, environment("-8", {}), "ZARVIN_CLEVEL: invalid level '-8'"},
      {{"--fast=8"}, {}, "invalid level --fast=8 (fast levels are --fast=1 to --fast=7)"},
      {{"-20"}, {}, "invalid level -20 (" + levels + ")"},
      {{}, environment({}, "-1"), "ZARVIN_NBTHREADS: invalid thread count '-1'"},
      {{"--format=xz"}, {}, "unknown format 'xz' (zrv, gzip or zstd)"},
      {{"--format"}, {}, "option '--format' needs a value"},
      {{"-d", "--format=gzip"}, {}, "--format applies when compressing"},
      {{"--rsyncable"}, {}, "--rsyncable needs --format=gzip or --format=zstd"},
      {{"-S", ""}, {}, "invalid suffix '' (not empty, no '/')"},
      {{"-S", "a/b"}, {}, "invalid suffix 'a/b'"},
      {{"--best=3"}, {}, "option '--best' takes no value"},
      {{"--fast=0"}, {}, "invalid level --fast=0"},
  };
  for (const Case& c : cases) {
    Result<Options> o = parse(c.args, c.inv);
    ASSERT_FALSE(o.ok()) << c.message;
    // rfind with position 0 can match only at the start, making this a prefix test. Rows may
    // therefore stop early, as the one for level '0' does by leaving out the range.
    EXPECT_EQ(o.status().message().rfind(c.message, 0), 0u) << o.status().message();
  }
}

}  // namespace
}  // namespace zarvin::tool
