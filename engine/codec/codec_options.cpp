// The level table: what each level asks of the coder and of the transform choice.
#include "engine/codec/codec_options.h"

#include <string>

namespace zarvin::codec {
namespace {

struct LevelRow {
  int first;              // the row covers levels first..next row's first - 1
  std::size_t sample;     // bytes the statistics and the trial look at
  int trial_candidates;   // transforms tried on the sample where the statistics leave a doubt
  bool link;              // segments 2 and 4 of a frame coded against the one before
  ZstdSearch search = {};  // overrides of zstd's search parameters at the level (0: its own)
};

// The coder is zstd at the same level throughout; higher levels look harder at the data.
// A linked segment is coded once its coder has taken in the 8 MiB before it, which lies on
// the critical path of a file of a few segments. Links pay at levels 4 and 5 (a tar of C
// headers 3 % smaller for 15 % more time) and from level 7 on. Level 6 searches deeper
// instead, unlinked (16 candidates a position instead of 8): 2 % larger than linked on
// that tar, but 0.2 to 0.4 % smaller on an ELF executable and a tar of Perl modules, and
// 10 to 20 % faster on all three (a file of a few segments waits on its linked one).
// Level 3's hash table of 2^18 entries (twice zstd's) finds 0.4 to 1.2 % more on text and
// code for some 15 % more work. Levels 1 and 2 stay unlinked: their time is the budget.
constexpr LevelRow kLevelRows[] = {
    {kMinFastLevel, 8 * 1024, 1, false},
    {1, 16 * 1024, 2, false},
    {2, 32 * 1024, 2, false},
    {3, 32 * 1024, 2, false, {.hash_log = 18}},
    {4, 32 * 1024, 2, true},
    {6, 64 * 1024, 3, false, {.search_log = 4}},
    {7, 64 * 1024, 3, true},
    {10, 128 * 1024, 4, true},
};

}  // namespace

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
  o.zstd_search = row->search;
  o.trial_candidates = row->trial_candidates;
  return o;
}

}  // namespace zarvin::codec
