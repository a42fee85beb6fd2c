// The tool's actions over the files of the command line: compress, decompress, test,
// list and bench, each FILE on its own so one failure does not stop the others.
#pragma once

#include "tool/options.h"

namespace zarvin::tool {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;

// Runs `options` (mode kHelp and kVersion excluded) and returns the exit status: 0 when
// every FILE succeeded, 1 otherwise. Each failing FILE gets one line
// "zarvin: FILE: reason" on standard error.
[[nodiscard]] int run_tool(const Options& options);

}  // namespace zarvin::tool
