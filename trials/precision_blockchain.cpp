// Fixed-size block records of the precision trial.
#include "trials/precision_blockchain.h"

#include "common/little_endian.h"
#include "datagen/generators.h"

namespace zarvin::precision {

std::size_t generate_blockchain_data(std::span<std::uint8_t> buf) noexcept {
  constexpr std::size_t kTimestampBytes = 4;
  std::size_t pos = 0;
  std::uint32_t b = 1;
  // b also advances after a truncated block, so it ends one past the last block started: 103 bytes
  // give 1 block and leave 3 bytes untouched.
  for (; pos + kTimestampBytes <= buf.size(); ++b) {
    const std::uint32_t timestamp = kBlockTimestampBase + kBlockInterval * (b - 1);
    store_le(&buf[pos], timestamp);
    pos += kTimestampBytes;
    // The cast wraps the sum: block 37 starts at 259 mod 256 = 3.
    for (std::uint32_t i = 0; i < kBlockPatternBytes && pos < buf.size(); ++i)
      buf[pos++] = static_cast<std::uint8_t>(7 * b + i);
  }
  return b - 1;
}

}  // namespace zarvin::precision
