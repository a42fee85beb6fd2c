// The comparison that guards --rm: every byte decoded must equal the source, which must
// end where the output does, whether the source lends its bytes or is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tool/stream_adapters.h"

namespace zarvin::tool {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads at most 3 bytes a call and never lends.
class ReadOnlySource final : public ByteSource {
 public:
  explicit ReadOnlySource(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    const std::size_t n = std::min({out.size(), std::size_t{3}, bytes_.size()});
    std::copy_n(bytes_.begin(), n, out.begin());
    bytes_ = bytes_.subspan(n);
    return n;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

TEST(ComparingSink, MatchesOnlyTheSameBytesEndingAtTheSamePlace) {
  Bytes source(3000);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  Bytes last_differs = source, first_differs = source;
  last_differs.back() ^= 1;
  first_differs.front() ^= 0x80;
  const Bytes shorter(source.begin(), source.end() - 1);
  Bytes longer = source;
  longer.push_back(0);
  struct Case {
    const char* name;
    const Bytes* written;
    bool matches;
    bool at_end;  // checked where it matches
  };
  for (const Case c : {Case{"same", &source, true, true}, Case{"last byte differs", &last_differs, false, false},
                       Case{"first byte differs", &first_differs, false, false},
                       Case{"written short", &shorter, true, false}, Case{"written long", &longer, false, false}}) {
    for (const bool lending : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (lending ? ", lent" : ", read"));
      MemorySource memory(source);
      ReadOnlySource reading(source);
      ComparingSink compare(lending ? static_cast<ByteSource&>(memory) : reading);
      // In pieces that cross the comparison's own steps.
      std::span<const std::uint8_t> rest(*c.written);
      while (!rest.empty()) {
        const std::size_t n = std::min<std::size_t>(rest.size(), 1000);
        ASSERT_TRUE(compare.write(rest.first(n)));
        rest = rest.subspan(n);
      }
      EXPECT_EQ(compare.matches(), c.matches);
      if (c.matches) {
        Result<bool> end = compare.at_end();
        ASSERT_TRUE(end);
        EXPECT_EQ(*end, c.at_end);
      }
    }
  }
}

}  // namespace
}  // namespace zarvin::tool
