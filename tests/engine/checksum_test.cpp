// The CRC-32 against a bit-at-a-time model, around the lengths where the vector folding
// changes step (16-byte lanes, 64-byte vectors, 512-byte turns, the 1 KiB threshold), at
// offsets that leave every load unaligned, continued from running CRCs.
#include <gtest/gtest.h>

#include "engine/checksum.h"
#include "tests/engine/stream_fixtures.h"

namespace zarvin::test {
namespace {

// gzip's CRC-32, one bit at a time, continued from `crc`.
std::uint32_t model_crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  crc = ~crc;
  for (const std::uint8_t b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

TEST(Checksum, UpdateMatchesTheBitwiseModel) {
  const Bytes all = mixed(300000, 9);
  const std::size_t lengths[] = {0,    1,    15,   16,   17,   63,   64,   65,   511,  512,  513,
                                 1023, 1024, 1025, 1040, 1087, 1536, 2047, 2048, 2049, 4096 + 17,
                                 65536 + 5, 262144 - 1};
  for (const std::size_t n : lengths) {
    for (const std::size_t offset : {std::size_t{0}, std::size_t{1}, std::size_t{63}}) {
      if (offset + n > all.size()) continue;
      const std::span<const std::uint8_t> bytes(all.data() + offset, n);
      for (const std::uint32_t start : {0u, 0xFFFFFFFFu, 0x1234ABCDu}) {
        EXPECT_EQ(crc32_update(start, bytes), model_crc32(start, bytes)) << n << " at " << offset << " from " << start;
      }
      EXPECT_EQ(chunk_crc32(bytes), model_crc32(0, bytes)) << n << " at " << offset;
    }
  }
}

TEST(Checksum, UpdateInPiecesIsTheWhole) {
  const Bytes all = mixed(200000, 10);
  std::uint32_t crc = 0;
  for (std::size_t at = 0, step = 1; at < all.size(); at += step, step = step * 3 + 1) {
    crc = crc32_update(crc, std::span<const std::uint8_t>(all).subspan(at, std::min(step, all.size() - at)));
  }
  EXPECT_EQ(crc, chunk_crc32(all));
}

}  // namespace
}  // namespace zarvin::test
