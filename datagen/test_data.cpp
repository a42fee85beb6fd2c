// The orchestrator's test data is the mixed data set of the trial generators.
#include "datagen/test_data.h"

#include "datagen/generators.h"

namespace zarvin {

void generate_test_data(std::span<std::uint8_t> buffer) { generate_mixed_data(buffer); }

}  // namespace zarvin
