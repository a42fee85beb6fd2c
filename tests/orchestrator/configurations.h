// Tests run once per orchestrator program's segment options (kProgramSegmentOptions).
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "orchestrator/segment_options.h"

namespace zarvin {

// Names a configuration in gtest's messages by its program.
inline void PrintTo(const NamedSegmentOptions& named, std::ostream* os) { *os << named.name; }

}  // namespace zarvin

namespace zarvin::test {

class EveryConfiguration : public ::testing::TestWithParam<NamedSegmentOptions> {
 public:
  // The options of the test running now (also for helpers outside the test body).
  static const SegmentCodecOptions& options() { return GetParam().options; }
};

inline std::string configuration_name(const ::testing::TestParamInfo<NamedSegmentOptions>& info) {
  return info.param.name;
}

}  // namespace zarvin::test

// Runs the TEST_Ps of `suite` (derived from EveryConfiguration) with each program's options.
#define ZARVIN_EVERY_CONFIGURATION(suite)                                                          \
  INSTANTIATE_TEST_SUITE_P(Programs, suite, ::testing::ValuesIn(::zarvin::kProgramSegmentOptions), \
                           ::zarvin::test::configuration_name)
