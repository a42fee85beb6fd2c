// The orchestrator programs' test data.
#pragma once

#include <cstdint>
#include <span>

namespace zarvin {

// Fills `buffer`: a byte staircase over the first 30 % (byte i = (i >> 10) mod 256), then
// len / 20 random-walk doubles from offset 30 %, then rand() mod 256 over the last 30 %.
// Draws from the platform's rand() in that order (two draws per double). When len is not
// a multiple of 20, up to 7 bytes between the doubles and the random bytes are not written.
void generate_test_data(std::span<std::uint8_t> buffer);

}  // namespace zarvin
