// The level table: what each level asks of the coder and of the transform choice.
#include "engine/codec/codec_options.h"

#include <string>

namespace zarvin::codec {
namespace {

struct LevelRow {
  int first;              // the row covers levels first..next row's first - 1
  std::size_t sample;     // bytes the statistics and the trial look at
  int trial_candidates;   // transforms tried on the sample where the statistics leave a doubt
};

// The coder is zstd at the same level throughout; higher levels look harder at the data.
constexpr LevelRow kLevelRows[] = {
    {kMinFastLevel, 8 * 1024, 1},
    {1, 16 * 1024, 2},
    {2, 32 * 1024, 2},
    {3, 32 * 1024, 2},
    {6, 64 * 1024, 3},
    {10, 128 * 1024, 4},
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
  o.trial_candidates = row->trial_candidates;
  return o;
}

}  // namespace zarvin::codec
