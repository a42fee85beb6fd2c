// The level table: what each level asks of the coder and of the transform choice.
#include "engine/codec/codec_options.h"

#include <cmath>
#include <string>

#include "common/byte_histogram.h"

namespace zarvin::codec {
namespace {

struct LevelRow {
  int first;              // the row covers levels first..next row's first - 1
  std::size_t sample;     // bytes the statistics and the trial look at
  int trial_candidates;   // transforms tried on the sample where the statistics leave a doubt
  bool link;              // segments 2 and 4 of a frame coded against the one before
  LinkThird third = LinkThird::kNever;  // and segment 3 (with link)
  ZstdSearch search = {};               // zstd's search beyond the level's own
  std::size_t search_from = 0;          // ... for inputs of at least this many bytes
};

// The coder is zstd at the same level throughout; higher levels look harder at the data.
// A linked segment is coded once its coder has taken in the 8 MiB before it, which lies on
// the critical path of a file of a few segments. Links pay at level 4 (a tar of C headers
// 3 % smaller for 15 % more time) and from level 7 on. Level 5 unlinked takes 20 to 30 %
// less time than linked for 0.2 to 3 % more (linked, it was larger than level 6 and on
// the Perl tar as slow). Level 6 searches deeper instead, unlinked (16 candidates a position instead of
// 8): 2 % larger than linked on that tar, but 0.2 to 0.4 % smaller on an ELF executable
// and a tar of Perl modules, and 10 to 20 % faster on all three (a file of a few segments
// waits on its linked one).
// Level 3's hash table of 2^18 entries (twice zstd's) finds 0.4 to 1.2 % more on text and
// code for some 15 % more work, from segments of 1 MiB on: setting it up cost a 100 KB file
// a fifth more time. Levels 1 and 2 stay unlinked: their time is the budget.
// From level 7 segment 3 links too where a trial shows segment 2 shortens it by far: a cold
// start inside a run of repeats pays for a whole copy again (8 MiB of the headers tar in
// 137 KB alone, 9 KB linked, at level 9), while elsewhere frames keep their two runs. From
// level 16 every segment links: optimal parsing finds far more in the segment before than
// a fast trial shows (segment 3 of an ELF executable 2 to 5 % smaller linked at level 19,
// 0.1 % in the trial), and frames decode in one run. Level 18 searches as zstd's 19 (1.6 %
// smaller than zstd's 18 on a Perl tar, a quarter slower); level 19 deeper (a chain over the
// linked window, 2^9 tries, matches to 999): 0.2 to 0.4 % smaller again for about 1.4 x
// the CPU, still well under zstd -19's time on all cores, whose few long jobs leave cores
// idle. Level 10 keeps level 9's hash table (2^21 entries) under zstd's deeper rows of
// 10: the rows find 0.9 % on the headers tar, the doubled table 0.2 % more, and fresh
// tables on every core cost a third of its system time.
// From --fast=4 to --fast=1 the hash table has 2^14 entries (zstd's level 1), not 2^13:
// in a 2 MiB chunk of text that repeats itself a few KiB apart, zstd's fast levels step
// over fewer positions the slower they are, so a table that small forgets sooner, and
// --fast=1 came out larger than --fast=3 on a tar of C headers (26.8 against 25.2 MB).
// The larger table makes them 10 to 22 % smaller there, 5 to 10 % on a Perl tar and an
// ELF executable, for 3 to 5 % more time on one core. Level 13, zstd's first binary-tree
// search, tries 2^5 candidates where zstd's 13 tries 2^4: with 2^4 it came out larger than
// level 12's 64-entry rows on an ELF executable (28.84 against 28.76 MB).
constexpr LevelRow kLevelRows[] = {
    {kMinFastLevel, 8 * 1024, 1, false},
    {-4, 8 * 1024, 1, false, LinkThird::kNever, {.hash_log = 14}},
    {1, 16 * 1024, 2, false},
    {2, 32 * 1024, 2, false},
    {3, 32 * 1024, 2, false, LinkThird::kNever, {.hash_log = 18}, 1024 * 1024},
    {4, 32 * 1024, 2, true},
    {5, 32 * 1024, 2, false},
    {6, 64 * 1024, 3, false, LinkThird::kNever, {.search_log = 4}},
    {7, 64 * 1024, 3, true, LinkThird::kWherePays},
    {10, 128 * 1024, 4, true, LinkThird::kWherePays, {.hash_log = 21}},
    {11, 128 * 1024, 4, true, LinkThird::kWherePays},
    {13, 128 * 1024, 4, true, LinkThird::kWherePays, {.search_log = 5}},
    {14, 128 * 1024, 4, true, LinkThird::kWherePays},
    {16, 128 * 1024, 4, true, LinkThird::kAlways},
    {18, 128 * 1024, 4, true, LinkThird::kAlways, {.chain_log = 24, .search_log = 7, .target_length = 256}},
    {19, 128 * 1024, 4, true, LinkThird::kAlways, {.chain_log = 25, .search_log = 9, .target_length = 999}},
};

// Levels 5 to 15 code dense segments apart: on a concatenation of .gz files (bytes at 8
// bits each, where whole files recur) levels 5 to 11 came out 1.4 to 13 % larger than
// level 4 (levels 5 and 6 link none, and the lazy searches miss what level 4 skips to), in
// up to 5 times its time. Coded as dense they are 2 % smaller than level 4 (44.37 against
// 45.32 MB), levels 9 and 12 in a fifth and a seventh of their time; levels 12 to 15 had
// found 0.1 % more. Level 4 keeps its own time, and levels 16 to 19, which parse
// optimally, find 3 % more.
constexpr int kFirstDenseLevel = 5;
constexpr int kLastDenseLevel = 15;
constexpr std::size_t kDensePieces = 16;
constexpr std::size_t kDensePiece = 1024;

}  // namespace

bool looks_dense(std::span<const std::uint8_t> segment) noexcept {
  if (segment.empty()) return false;
  ByteHistogram counts{};
  std::size_t sampled = 0;
  const auto count = [&](std::span<const std::uint8_t> piece) {
    const ByteHistogram h = byte_histogram(piece);
    for (std::size_t v = 0; v < counts.size(); ++v) counts[v] += h[v];
    sampled += piece.size();
  };
  if (segment.size() <= kDensePieces * kDensePiece) {
    count(segment);
  } else {
    const std::size_t step = segment.size() / kDensePieces;
    for (std::size_t i = 0; i < kDensePieces; ++i) count(segment.subspan(i * step, kDensePiece));
  }
  double bits = 0;
  for (const std::uint64_t c : counts) {
    if (c == 0) continue;
    const double p = static_cast<double>(c) / static_cast<double>(sampled);
    bits -= p * std::log2(p);
  }
  return bits >= kDenseBits;
}

Result<CodecOptions> codec_options_for_level(int level) {
  if (!is_valid_level(level)) {
    return Result<CodecOptions>(StatusCode::kInvalidArgument,
                                "level " + std::to_string(level) + " is outside " + std::to_string(kMinLevel) + ".." +
                                    std::to_string(kMaxLevel) + " (fast: " + std::to_string(kMinFastLevel) + "..-1)");
  }
  const LevelRow* row = &kLevelRows[0];
  for (const LevelRow& r : kLevelRows) {
    if (level >= r.first) row = &r;
  }
  CodecOptions o;
  o.level = level;
  o.coder = Coder::kZstd;
  o.coder_level = level;
  o.sample_bytes = row->sample;
  o.link = row->link;
  o.link_third = row->third;
  o.dense = level >= kFirstDenseLevel && level <= kLastDenseLevel;
  o.zstd_search = row->search;
  o.search_from = row->search_from;
  o.trial_candidates = row->trial_candidates;
  return o;
}

}  // namespace zarvin::codec
