// Golden "ZRVN" containers: both variants must write each fixture byte for byte from its
// input, and decode it back.
#include <gtest/gtest.h>

#include "common/little_endian.h"
#include "compress/container.h"
#include "tests/golden/golden_files.h"

namespace zarvin::golden {
namespace {

constexpr std::size_t kStrategyOffset = 16;  // the header's strategy field

TEST(GoldenContainer, WrittenAndReadByteForByte) {
  for (const ContainerCase& c : kContainerCases) {
    SCOPED_TRACE(c.name);
    const std::string base = std::string("container/") + c.name;
    const auto input = read_hex(base + ".input.hex");
    const auto container = read_hex(base + ".zrvn.hex");
    ASSERT_TRUE(input && container) << "fixture missing";
    ASSERT_GE(container->size(), kStrategyOffset + 4);
    EXPECT_EQ(load_le<std::uint32_t>(container->data() + kStrategyOffset), c.strategy);
    const auto written = zarvin_compress(*input, c.phase, c.variant);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, *container);
    const auto restored = zarvin_decompress(*container);
    ASSERT_TRUE(restored);
    EXPECT_EQ(*restored, *input);
  }
}

}  // namespace
}  // namespace zarvin::golden
