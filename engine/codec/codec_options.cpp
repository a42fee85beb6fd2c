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
};

// The coder is zstd at the same level throughout; higher levels look harder at the data.
// Links pay from level 4: on a tar of C headers they save 3 % at level 4 and 6, 4 % at 9,
// for 10 to 40 % more compression time, and runs of two keep decoding parallel. Levels 1
// to 3 stay unlinked: their time is the budget there, and the default keeps its bytes.
constexpr LevelRow kLevelRows[] = {
    {kMinFastLevel, 8 * 1024, 1, false},
    {1, 16 * 1024, 2, false},
    {2, 32 * 1024, 2, false},
    {3, 32 * 1024, 2, false},
    {4, 32 * 1024, 2, true},
    {6, 64 * 1024, 3, true},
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
  o.trial_candidates = row->trial_candidates;
  return o;
}

}  // namespace zarvin::codec
