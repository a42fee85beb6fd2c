// The orchestrator programs' test run, shared by their mains.
#pragma once

#include "orchestrator/segment_options.h"

namespace zarvin {

// Prints the title, compresses 10 MiB of test data seeded with 42 in 512 KiB segments with
// `options` (the driver's opening block and report), decodes the package and prints the
// verification block and the closing line. Returns the exit status: 0, or 1 when the input
// cannot be allocated.
[[nodiscard]] int run_orchestrator_test(const SegmentCodecOptions& options);

}  // namespace zarvin
